// The platform's input streams and archives over package sources: what the asset manager and the
// expansion zip library hand out, with the platform's errors.
#pragma once
#include <memory>
#include <string>

#include "platform/android/InputStream.h"
#include "platform/source/PackageSource.h"

namespace android {

// The archive (a zip file or a game folder) at path; throws PlatformError when it cannot be read.
std::shared_ptr<source::PackageSource> openArchive(const std::string& path);

// A stream over the entry's `info.size` bytes; throws PlatformError when it cannot be opened.
std::shared_ptr<InputStream> openEntryStream(const source::PackageSource& archive, const std::string& name,
                                             const source::EntryInfo& info);

}  // namespace android
