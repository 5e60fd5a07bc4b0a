// Front end of the remote-control receiver's driver ("/dev/QVIR"): the
// remote's keys and pointer, the IR receiver, RF receiver and IR blaster.
// The node opens on the first call and stays open until IRTerminate.
#pragma once

#include <cstdint>

extern "C" {

// Key code of kbdGetEvent when no key arrived within the wait.
#define KBD_NO_KEY 0xFFFF
// Pointer events carry this bit: 1024 moved, 1025 and 1026 the buttons.
#define KBD_POINTER_BIT 0x400

// Returns the driver's result word, generalError when the request fails.
int kbdInit(std::uint32_t horizontalRange, std::uint32_t verticalRange, std::uint8_t third,
            std::uint32_t fourth);
// Waits at most `wait` ticks (-1 until a key arrives, 1 only polls). Fills
// the three event words (pointer x, pointer y, the driver's third word) and
// returns the key code, KBD_NO_KEY when none arrived; generalError, with
// the record untouched, when the request fails.
int kbdGetEvent(std::int32_t wait, std::uint32_t event[3]);
int kbdReset(void);
std::uint32_t kbdKeyName(std::uint16_t keyCode);
std::uint32_t kbdFlush(void);

// 0, or non-zero after printing the failure.
int kbdTest(std::uint32_t argument);
int ir_configure_clock(std::uint8_t b0, std::uint8_t b1, std::uint32_t w2, std::uint32_t w3,
                       std::uint8_t b4);
int ir_configure_feature_size(std::uint32_t w);
int ir_configure_mode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
int ir_reset_callback_cnt(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2);
int ir_stop(std::uint8_t b);
int ir_reset_bufs(std::uint8_t b);
int ir_terminate(std::uint8_t b);
int irb_write(std::uint32_t w0, std::uint32_t w1);

// The block's result word, whether or not the request succeeded (its
// preset, -1 or 0, after a failure).
int ir_init(std::uint8_t b);
int ir_start(std::uint8_t b);
int irr_read(std::uint32_t w0, std::uint32_t w1);
int rfr_read(std::uint32_t w0, std::uint32_t w1);
int irb_dma_write(std::uint32_t w0, std::uint32_t w1);

// Closes the node; the next IR call opens it again. Returns -1.
int IRTerminate(void);

}  // extern "C"
