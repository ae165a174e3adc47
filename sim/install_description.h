#pragma once
// The install description ("Install.xml") that simulated devices understand: one element per
// image, in package order, with its name and size. A device learns from it how many bytes of
// data follow each ready command; without it, an image ends when the data pauses.
//   <install><image name="u-boot.bin.img" size="3001"/>...</install>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexlor::sim {

using ImageList = std::vector<std::pair<std::string, uint64_t>>;

std::string DescribeImages(const ImageList& images);
// The images named in a description, in order; elements without a size are left out.
ImageList ParseImageList(const std::string& description);
// The firmware version the description names (<install version="...">), empty when none.
std::string ParseInstallVersion(const std::string& description);

}  // namespace vexlor::sim
