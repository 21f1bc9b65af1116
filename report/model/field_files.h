// The files a picture or memo field's value names: confined to the allowed
// folders when the run asks for it, and pictures read by their extension.
#pragma once

#include <memory>
#include <string>

#include "platform/picture/picture.h"
#include "report/model/field_device.h"

namespace qy {

// The path when the rules allow it: a confined run refuses a value with a
// ".." part and a path outside every allowed folder (9301 with the value).
std::string ConfineFieldFile(const std::string& path, const std::string& value,
                             const TFieldFileRules& rules);

// A picture file read by its extension (case-insensitive): ".bmp" bitmap,
// ".ico" the largest picture of an icon, ".jpg"/".jpeg" JPEG (1234 when it
// cannot be read), ".wmf" and ".emf" metafiles drawn at their size, ".gif"
// refused (1026), any other through
// the picture readers (PNG, JPEG). 4 when the file is missing, 1027 when it
// cannot be read.
std::shared_ptr<const Picture> LoadPictureFile(const std::string& path);
// A picture from a file's bytes, told by their signature: PNG, JPEG, bitmap,
// enhanced or plain metafile; GIF refused (1026), anything else 1027 with
// `name`.
std::shared_ptr<const Picture> LoadPictureData(const std::string& data, const std::string& name);

}  // namespace qy
