// The video driver's node "/dev/QVVideo", so that bring-up can open it. The
// video driver's requests come as their own component of the same node.
#include "halyard/board/driver.h"

namespace halyard::board::video {
namespace {

void Status(const void*, std::string& out) { out += "video node: present\n"; }

}  // namespace
HALYARD_DRIVER(video_node, nullptr, .name = "video.node", .node = "/dev/QVVideo", .status = Status)

}  // namespace halyard::board::video
