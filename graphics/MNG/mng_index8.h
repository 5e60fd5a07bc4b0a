// The MNG decoder's index-8 canvas and frame palettes, carried on top of
// the installed libmng: the canvas receives the raw palette indices of the
// images shown (no palette expansion, blending or background), and every
// stored PLTE chunk gets an ordinal from the chunk walk, by which
// mng_get_plte finds its palette again.
//
// libmng's own routines of the same purpose cannot be replaced in the
// installed library, so the changed ones carry the prefix mngx_; a decoder
// handle that uses the index-8 canvas goes through these for its whole life.
#pragma once

#include <cstdio>  // libmng.h includes jpeglib.h, which needs FILE

#include <libmng.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#define MNG_CANVAS_AINDEX8 0x00003111L

extern "C" {

mng_handle mngx_initialize(mng_ptr userdata, mng_memalloc fAlloc, mng_memfree fFree);
mng_retcode mngx_cleanup(mng_handle* handle);
// Registers the application's canvas-line callback (the index-8 canvas
// lines are one byte a pixel).
mng_retcode mngx_setcb_getcanvasline(mng_handle handle, mng_getcanvasline fProc);
// The styles of libmng's list plus MNG_CANVAS_AINDEX8; others give 2049.
mng_retcode mngx_set_canvasstyle(mng_handle handle, mng_uint32 style);
mng_retcode mngx_display(mng_handle handle);
mng_retcode mngx_display_resume(mng_handle handle);
// As mng_iterate_chunks; PLTE chunks are numbered 0, 1, ... in this walk.
mng_retcode mngx_iterate_chunks(mng_handle handle, mng_uint32 first, mng_iteratechunk fProc);
mng_retcode mngx_getchunk_plte(mng_handle handle, mng_handle chunk, mng_uint32* count, mng_uint32* ordinal,
                               mng_uint8* palette);
// The first stored PLTE chunk of this ordinal: its entry count and 256 RGB
// entries. No match writes nothing and still answers 0.
mng_retcode mng_get_plte(mng_handle handle, mng_uint32 ordinal, mng_uint32* count, mng_uint8* palette);

}  // extern "C"

// Prepares a whole MNG stream for a decoder that will draw on the index-8
// canvas: the decoder then sees every palette as the identity of its
// indices and no transparency or background, while the file's palettes are
// kept for mng_get_plte. Returns false when the stream is not a chunk
// stream (it is then left to the decoder as it is).
bool mngx_prepare_index8(mng_handle handle, std::vector<uint8_t>* stream);
