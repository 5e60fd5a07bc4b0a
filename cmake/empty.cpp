// Keeps the library target valid while a folder contributes no sources.
