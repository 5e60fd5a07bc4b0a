// The message box: one line of text drawn into a pixmap of its own and
// shown through a display-list entry that its owner installs.
#pragma once

#include <cstdint>

#include "UtilText.h"
#include "displaylist.h"

extern "C" {

struct Message {
  uint32_t user;  // neither set nor read here
  DLE* messageDLE;
  const char* messageStr;  // the caller's text, not copied
  utilFont* messageFont;
};

Message* MessageCreate(DLE* dle, const char* str);
void MessageChange(Message* message, const char* str);
int MessageDestroy(Message* message);

}  // extern "C"
