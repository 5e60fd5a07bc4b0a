// The video driver's node "/dev/QVVideo", so that bring-up can open it. The
// video driver's requests come as their own component of the same node.
#include "halyard/board/driver.h"

namespace halyard::board::video {
namespace {

void Status(const void*, std::string& out) { out += "video node: present\n"; }

}  // namespace
}  // namespace halyard::board::video

HALYARD_BOARD_DRIVER(video_node,
                     ::halyard::board::Driver{"video.node", "/dev/QVVideo", 0, nullptr, nullptr,
                                              ::halyard::board::video::Status, nullptr, 0, nullptr})
