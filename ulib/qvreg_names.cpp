// Register names: lookup by offset and by wildcard pattern, field decoding,
// register writes as source text, and the databases' order check.
#include <cctype>
#include <cstdio>

#include "qvregs.h"

namespace qvregs {
namespace {

// Mask of `width` ones; a 32-bit (or wider) field is all ones.
uint32_t Ones(int width) {
  if (width <= 0) return 0;
  return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

bool WholeRegister(const RegBitsInfo& f) { return f.high == 31 && f.low == 0; }

uint32_t FieldValue(const RegBitsInfo& f, uint32_t value) {
  if (f.low >= 32) return 0;
  return (value >> f.low) & Ones(f.high - f.low + 1);
}

uint32_t FieldMask(const RegBitsInfo& f) {
  if (f.low >= 32) return 0;
  return Ones(f.high - f.low + 1) << f.low;
}

// Pattern at the start of `name`: "?" and "." take one character, "*" any
// run, letters compare without case; the pattern need not reach the end.
bool MatchHere(const char* p, const char* n) {
  for (;; ++p, ++n) {
    if (*p == '\0') return true;
    if (*p == '*') {
      while (p[1] == '*') ++p;
      for (const char* k = n;; ++k) {
        if (MatchHere(p + 1, k)) return true;
        if (*k == '\0') return false;
      }
    }
    if (*n == '\0') return false;
    bool any = *p == '?' || *p == '.';
    if (!any && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
      return false;
  }
}

}  // namespace

char* RegisterName(const Database& db, uint32_t reg, char* buffer) {
  int below = -1;
  for (int i = 0; i < db.nregs; ++i) {
    if (db.regs[i].regNum == reg) {
      std::snprintf(buffer, QV_REG_NAME_MAX, "%s", db.regs[i].name);
      return buffer;
    }
    if (db.regs[i].regNum < reg && (below < 0 || db.regs[i].regNum > db.regs[below].regNum)) below = i;
  }
  if (below >= 0) {
    std::snprintf(buffer, QV_REG_NAME_MAX, "%s+0x%X", db.regs[below].name, reg - db.regs[below].regNum);
  } else {
    std::snprintf(buffer, QV_REG_NAME_MAX, "%s+0x%X", db.nregs > 0 ? db.regs[0].name : "", 0x7FFFFFFF);
  }
  return buffer;
}

void PrintBits(const Database& db, uint32_t reg, uint32_t value, int onlySet, int withMask) {
  for (int i = 0; i < db.nbits; ++i) {
    const RegBitsInfo& f = db.bits[i];
    if (f.regNum != reg) continue;
    if (WholeRegister(f)) break;
    uint32_t v = FieldValue(f, value);
    if (onlySet && v == 0) continue;
    if (withMask) std::printf("   (0x%08X) ", FieldMask(f));
    else std::printf("   ");
    if (onlySet && f.high == f.low) std::printf("%s\n", f.name);
    else std::printf("%s = %d = 0x%X\n", f.name, static_cast<int>(v), v);
  }
}

void PrintCCode(const Database& db, uint32_t reg, uint32_t value, int onlySet) {
  char name[QV_REG_NAME_MAX];
  std::printf("WriteQVReg (%s,", RegisterName(db, reg, name));
  bool any = false;
  for (int i = 0; i < db.nbits; ++i) {
    const RegBitsInfo& f = db.bits[i];
    if (f.regNum != reg) continue;
    if (WholeRegister(f)) {
      std::printf("0x%08X);\n", value);
      return;
    }
    uint32_t v = FieldValue(f, value);
    if (v == 0 && onlySet) continue;
    std::printf(any ? " |\n  " : "\n  ");
    std::printf("REGFIELD(%s,%d)", f.name, static_cast<int>(v));
    any = true;
  }
  if (any) std::printf(");\n");
  else std::printf("0x%08X);\n", value);
}

void Verify(const Database& db) {
  for (int i = 1; i < db.nregs; ++i) {
    const RegInfo& a = db.regs[i - 1];
    const RegInfo& b = db.regs[i];
    if (b.regNum < a.regNum)
      std::printf("Reg 0x%05X, 0x%5X (%s, %s) out of order\n", a.regNum, b.regNum, a.name, b.name);
  }
  for (int i = 1; i < db.nbits; ++i) {
    const RegBitsInfo& a = db.bits[i - 1];
    const RegBitsInfo& b = db.bits[i];
    if (b.regNum < a.regNum || (b.regNum == a.regNum && b.low < a.high))
      std::printf("RegBits 0x%05X, 0x%05X (%s, %s) out of order\n", a.regNum, b.regNum, a.name, b.name);
    if (b.high < b.low) std::printf("Bad bitfield range 0x%05X %d:%d (%s)", b.regNum, b.low, b.high, b.name);
  }
}

}  // namespace qvregs

extern "C" {

char* GetQVRegisterName(uint32_t reg, char* buffer) {
  return qvregs::RegisterName(qvregs::ChipDatabase(), reg, buffer);
}

int matchQVRegisterName(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr || *name == '\0') return 0;
  for (const char* n = name; *n != '\0'; ++n)
    if (qvregs::MatchHere(pattern, n)) return 1;
  return 0;
}

uint32_t FindQVRegisterByName(const char* pattern, int mode) {
  for (int i = 0; i < NumQVRegisters; ++i) {
    const RegInfo& r = QVRegisters[i];
    if (!matchQVRegisterName(pattern, r.name)) continue;
    if (mode == 1) {
      std::printf("0x%06X %s\n", r.regNum, r.name);
    } else if (mode == 2) {
      uint32_t value = LogReadQVReg(r.regNum);
      std::printf("Register 0x%04X(%s) = 0x%08X\n", r.regNum, r.name, value);
      PrintQVRegisterBits(r.regNum, value, 0, 1);
    } else {
      return r.regNum;
    }
  }
  return 0;
}

void PrintQVRegisterBits(uint32_t reg, uint32_t value, int onlySet, int withMask) {
  qvregs::PrintBits(qvregs::ChipDatabase(), reg, value, onlySet, withMask);
}

void PrintQVRegisterCCode(uint32_t reg, uint32_t value, int onlySet) {
  qvregs::PrintCCode(qvregs::ChipDatabase(), reg, value, onlySet);
}

void VerifyQVRegDatabase(void) { qvregs::Verify(qvregs::ChipDatabase()); }

}  // extern "C"
