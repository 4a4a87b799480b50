/*
 * Both unpacking tasks run the one coroutine unpack, steered by a Rules value: it obtains the
 * archive, walks the entries by index and gives up control at ends of frame, so a large archive is
 * spread over many frames. ZipEntries picks each target path and writes the data through one
 * reused buffer; SaveZip makes the same walk without suspending. The first failing entry stops
 * either walk. The LZMA functions compare the leading five bytes with the file-tool marker, which
 * decides whether data is encoded, decoded or left as it is.
 */
#include "archive/LZMA.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "archive/LzmaContainer.h"
#include "archive/ZipEntries.h"
#include "archive/ZipReader.h"
#include "platform/engine/PathText.h"
#include "platform/engine/Engine.h"
#include "platform/engine/UrlLoader.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"
#include "platform/engine/UrlLoader.h"
#include "platform/engine/WholeFile.h"

namespace fs = std::filesystem;
using engine::HostError;
using engine::Log;

// What tells the two unpacking tasks apart.
struct LZMA::Rules {
  bool fromUrl;            // the archive is loaded into memory from a URL, else read from a file
  int entriesPerFrame;     // named entries handled between two ends of frame
  bool createDirectories;  // directory entries are created, else skipped
  bool progressEveryFile;  // progress after every file, else only for a file that opened a frame
  std::string writtenLast; // the entry moved into place after all others, empty for none
};

namespace {

// A different dictionary size changes the marker, so files written before would no longer be
// recognised. The fast-bytes count is not part of the five properties bytes and has no such
// effect.
const LzmaEncoderSettings& fileToolSettings() {
  static const LzmaEncoderSettings settings = [] {
    LzmaEncoderSettings s;
    s.dictionary = 1u << 22;
    s.fastBytes = 32;
    return s;
  }();
  return settings;
}

// Worked out from the settings: the first byte is (posBits 2 * 5 + literalPosBits 0) * 9 +
// literalContextBits 3 = 93 = 5D, and the dictionary 1 << 22 = 0x00400000 follows little-endian as
// 00 00 40 00. SevenZipHelper's dictionary gives 80 in place of 40, so neither class recognises
// the other's containers.
const LzmaContainer::Properties& fileToolMarker() {
  static const LzmaContainer::Properties marker = LzmaContainer::properties(fileToolSettings());
  return marker;
}

void ensureDirectory(const std::string& dir) {
  engine::pathText(dir, "cannot create directory");
  std::error_code ec;
  // A path that is merely missing leaves ec clear. If the existence test itself fails,
  // create_directories still runs and overwrites ec, so the check below reports the last call
  // made.
  if (!dir.empty() && !fs::exists(dir, ec)) fs::create_directories(dir, ec);
  if (ec) throw HostError("cannot create directory " + dir + ": " + ec.message());
}

engine::ByteBuffer readWhole(const std::string& path) {
  engine::WholeFile file(path);
  engine::ByteBuffer bytes;
  if (!file.readAll(bytes, UINT64_MAX)) throw HostError("cannot read file " + path);
  return bytes;
}

void writeWhole(const std::string& path, const engine::ByteBuffer& bytes) {
  engine::pathText(path, "cannot write file");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered tail, so the state is tested only afterwards; a failed open or
  // write also stays recorded in the stream until then.
  out.close();
  if (!out) throw HostError("cannot write file " + path);
}

std::string replaceFirstArg(std::string_view format, const std::string& arg) {
  std::string text(format);
  // The format must contain "{0}": without it find returns npos and replace throws
  // std::out_of_range.
  return text.replace(text.find("{0}"), 3, arg);
}

}  // namespace

engine::Task LZMA::unzip(std::string zipFilePath, std::string saveDir, std::string password, Completion callback,
                         Progress progressCallback, std::string writtenLast) {
  // The Rules values are positional, so a field added to the struct must be added here and in
  // unzipFile in the same place. The strings and callbacks are moved into unpack's by-value
  // parameters, which the coroutine keeps across its suspensions.
  return unpack(Rules{true, 50, false, false, std::move(writtenLast)}, std::move(zipFilePath), std::move(saveDir), std::move(password),
                std::move(callback), std::move(progressCallback));
}

engine::Task LZMA::unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                             Completion callback, Progress progressCallback, std::string writtenLast) {
  return unpack(Rules{false, 25, true, true, std::move(writtenLast)}, std::move(zipFilePath), std::move(saveDir), std::move(password),
                std::move(callback), std::move(progressCallback));
}

// Failures before the archive is open end it through the completion, as a failed entry does.
engine::Task LZMA::unpack(Rules rules, std::string zipFilePath, std::string saveDir, std::string password,
                          Completion callback, Progress progressCallback) {
  // Declared before the reader and so destroyed after it on every way out, because a reader over a
  // buffer does not own the bytes.
  engine::Bytes zipBytes;
  engine::pathText(zipFilePath, "LZMA.unzip: the archive");
  // An archive stored in the package is read in place; anything else is loaded whole.
  std::optional<engine::JarEntry> jar = rules.fromUrl ? engine::parseJarUrl(zipFilePath) : std::nullopt;
  // A trial open: the temporary reader is closed at once, and an entry that cannot be read in
  // place clears jar, which sends the archive through the URL loader below.
  if (jar && !ZipReader::fromPackageEntry(jar->package, jar->entry, password)) jar.reset();
  if (rules.fromUrl && !jar) {
    engine::Engine* running = engine::Engine::current();
    if (!running) throw HostError("no engine is running to load " + zipFilePath);
    // The shared pointer lives in the coroutine frame and keeps the load alive while the task is
    // suspended; its bytes are taken before it is released.
    std::shared_ptr<engine::UrlLoad> load = running->urlLoader().load(zipFilePath);
    co_await *load;
    zipBytes = load->bytes();
    load->release();
  }
  auto openReader = [&] {
    if (jar) {
      if (auto inPlace = ZipReader::fromPackageEntry(jar->package, jar->entry, password)) return std::move(*inPlace);
      throw HostError("cannot open " + zipFilePath + " in place");
    }
    return rules.fromUrl ? ZipReader::fromBuffer(*zipBytes, password) : ZipReader::fromFile(zipFilePath, password);
  };

  Log::info(saveDir);
  bool result = true;
  std::string error;
  // An archive that cannot be opened at all (not a zip, cut short, an unwritable folder) ends the
  // task as a failed entry does: the caller hears of it, where a boot would otherwise wait forever.
  std::optional<ZipReader> opened;
  int64_t totalNum = 0;
  try {
    ensureDirectory(saveDir);
    // This first reader lasts for the one statement. The total includes directories and nameless
    // entries, while current counts written files only: 10 entries with 3 directories end at 7 of
    // 10.
    totalNum = openReader().entryCount();
    Log::info("zip totalNum:" + std::to_string(totalNum));
    opened.emplace(openReader());
  } catch (const std::exception& e) {
    error = e.what();
    Log::info(error);
    if (callback) callback(false, error);
    co_return;
  }
  ZipReader& reader = *opened;
  engine::ByteBuffer data(ZipEntries::COPY_BUFFER_SIZE);
  int count = 0, current = 0;
  std::string heldPath;  // where the held-back entry goes once everything else is written
  for (int64_t index = 0; index < reader.entryCount(); ++index) {
    std::string name = reader.entryName(index);
    if (name.empty()) continue;
    // With 50 entries per frame, count is 0, 50, 100 at the 1st, 51st and 101st named entry, so
    // the very first one waits too. Nameless entries do not advance the count.
    bool newFrame = count % rules.entriesPerFrame == 0;
    ++count;
    if (newFrame) co_await engine::WaitForEndOfFrame{};
    static const engine::trace::Name UNPACK = engine::trace::name("unpack");
    engine::trace::Span entrySpan(UNPACK);  // one entry, between two waits
    try {
      std::string path = ZipEntries::targetPath(saveDir, name);
      bool held = !rules.writtenLast.empty() && name == rules.writtenLast;
      // Recorded before extraction, so that a failure halfway through this entry still gets its
      // ".pending" file removed below.
      if (held) heldPath = path;
      // False for a directory entry, which therefore neither counts nor reports progress, even
      // when it opened a frame.
      if (ZipEntries::extract(reader, index, held ? path + ".pending" : path, rules.createDirectories, data)) {
        ++current;
        if (progressCallback && (rules.progressEveryFile || newFrame))
          progressCallback(name, current, static_cast<int>(totalNum));
      }
    } catch (const std::exception& e) {
      error = e.what();
      Log::info(error);
      result = false;
      break;
    }
  }
  // The reader is closed before zipBytes lets go of the memory it reads from.
  reader.close();
  data = {};
  zipBytes.reset();
  if (!heldPath.empty()) {
    std::error_code ec;
    // The pending file lies in the same directory as its target, so the move is a plain rename.
    if (result) std::filesystem::rename(heldPath + ".pending", heldPath, ec);
    // Reached after a failed entry or a failed rename. Removing a file that was never created is
    // not an error.
    if (!result || ec) std::filesystem::remove(heldPath + ".pending");
    if (result && ec) {
      result = false;
      error = "cannot write file " + heldPath + ": " + ec.message();
      Log::info(error);
    }
  }
  if (callback) callback(result, error);
}

// Failures are logged and become false instead of reaching the caller; entries written before the
// failure stay on disk.
bool LZMA::SaveZip(const std::string& saveDir, const engine::ByteBuffer& zipBytes, const std::string& password) {
  Log::info(saveDir);
  try {
    ensureDirectory(saveDir);
    ZipReader reader = ZipReader::fromBuffer(zipBytes, password);
    engine::ByteBuffer data(ZipEntries::COPY_BUFFER_SIZE);
    for (int64_t index = 0; index < reader.entryCount(); ++index) {
      std::string name = reader.entryName(index);
      if (!name.empty()) ZipEntries::extract(reader, index, ZipEntries::targetPath(saveDir, name), true, data);
    }
  } catch (const std::exception& e) {
    Log::info(e.what());
    return false;
  }
  return true;
}

void LZMA::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  engine::ByteBuffer content = readWhole(inFile);
  // Only the five marker bytes are compared, so any content that starts with them counts as
  // compressed, and outFile is then not written.
  if (LzmaContainer::hasMarker(content, content.size(), fileToolMarker())) {
    Log::info(replaceFirstArg("{0} 文件已经压缩过了", inFile));
    return;
  }
  // The input is completely in memory by now, so outFile may name the same file as inFile.
  writeWhole(outFile, LzmaContainer::encode(content.data(), content.size(), fileToolSettings()));
}

void LZMA::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  engine::ByteBuffer content = readWhole(inFile);
  if (!LzmaContainer::hasMarker(content, content.size(), fileToolMarker())) {
    Log::info(replaceFirstArg("{0} 不是压缩文件", inFile));
    return;
  }
  // Decoded before outFile is touched, so damaged input leaves no half-written file behind.
  writeWhole(outFile, LzmaContainer::decode(content.data(), content.size()));
}

engine::Bytes LZMA::DecompressBytes(const engine::Bytes& bytes) {
  // Unmarked input returns the same shared buffer, not a copy; a null pointer also takes this path
  // and comes back null.
  if (!isCompress(bytes)) return bytes;
  return std::make_shared<engine::FixedBuffer>(LzmaContainer::decode(bytes->data(), bytes->size()));
}

std::string LZMA::DecompressString(const engine::Bytes& bytes) {
  engine::Bytes decoded = DecompressBytes(bytes);
  // Null input gives an empty string, just as empty input does.
  return decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
}

bool LZMA::isCompress(const engine::Bytes& bytes) {
  return bytes && LzmaContainer::hasMarker(*bytes, bytes->size(), fileToolMarker());
}

bool LZMA::isCompress(const std::string& inFile) {
  engine::pathText(inFile, "cannot read file");
  std::ifstream in(inFile, std::ios::binary);
  if (!in) throw HostError("cannot read file " + inFile);
  engine::ByteBuffer head(LzmaContainer::PROPERTIES_SIZE);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // The count actually read is passed, not the buffer size: a 3-byte file gives 3, too few for a
  // marker, so the answer is false and the short read is no error.
  return LzmaContainer::hasMarker(head, static_cast<size_t>(in.gcount()), fileToolMarker());
}
