// The video driver's node "/dev/QVVideo", so that bring-up can open it. The
// video driver's requests come as their own component of the same node.
#include "halyard/board/driver.h"

namespace halyard::board::video {
// This part's own names, apart from the other video parts' in the same
// namespace (each has its State, Load and Status).
namespace node {
namespace {

void Status(const void*, std::string& out) { out += "video node: present\n"; }

}  // namespace
}  // namespace node
using namespace node;
HALYARD_DRIVER(video_node, nullptr, .name = "video.node", .node = "/dev/QVVideo", .status = Status)

}  // namespace halyard::board::video
