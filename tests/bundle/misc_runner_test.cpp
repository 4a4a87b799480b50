// The decode job runner on its real worker thread: what a decode hands back (names, dictionaries,
// the last texture, block-decoded or raw), the output buffer rule, the output file, failures, file
// reads into the shared buffer and the pinned pointer read, refusals and callbacks that start the
// next job.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "MiscSamples.h"
#include "writer/Seeds.h"
#include "platform/engine/Log.h"
#include "platform/script/ScriptTest.h"
#include "support/TestSupport.h"

using namespace misc_samples;
using testing_support::TempDir;

namespace {

// Drives the static Misc job runner through requests and checks what each one hands back. Requests
// are run by a worker thread, and their callbacks run when the test hands the result back, so a
// test requests, waits in a helper, then inspects the result together with Misc's statics. The
// fixture replaces both block decoders with recorders, so block-format tests check the arguments
// and a marker byte rather than real pixels. State, shared buffer, decoders and worker are static
// and outlive a test, so the fixture resets what it relies on and later tests need the state back
// at idle.
constexpr int64_t MiB = 1 << 20;

// Arguments of one decoder call. Both byte fields are shared pointers, so a recorded call keeps
// its buffers alive and output can be compared by identity, not by content.
struct DecoderCall {
  engine::Bytes data;
  int32_t width, height;
  engine::Bytes output;
  int32_t blockWidth, blockHeight;
  bool high;
};

// Block decoders that record their calls and mark the output so that the hand-back shows it.
class MiscRunner : public ::testing::Test {
 protected:
  MiscRunner() {
    auto record = [this](bool high) {
      return [this, high](const engine::Bytes& data, int32_t w, int32_t h, const engine::Bytes& out, int32_t bw,
                          int32_t bh) {
        // Decoders run on the worker while the test reads from its own thread, so the list is only
        // appended to under the lock.
        std::lock_guard lock(mutex_);
        calls_.push_back({data, w, h, out, bw, bh, high});
        // The first byte tells which decoder ran: 0xDD for high, 0xCC for the other. An empty
        // output has no first byte to mark.
        if (!out->empty()) (*out)[0] = high ? 0xDD : 0xCC;
      };
    };
    // The recorders capture this fixture, and Misc holds them in static state, so every fixture
    // has to install its own before it requests a decode.
    Misc::init({}, {}, {}, record(false), record(true));
    // A buffer left by an earlier test could be long enough to be reused, which would upset the
    // tests that expect a new one.
    Misc::buffer.reset();
  }
  // Returns a copy made under the lock, so the caller can index it without holding the mutex.
  std::vector<DecoderCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  TempDir dir_;
  script_test::LogRecorder log_;
  std::mutex mutex_;
  std::vector<DecoderCall> calls_;
};


// The late texture wins because it comes last in the second file: 4 × 3 pixels at 4 bytes give the
// 48 bytes of its pattern, against 64 for the early one. Only hero and villain carry a dictionary
// to hand back; the plain named objects and the out-of-range ghost leave no entry.
TEST_F(MiscRunner, HandsBackDictionariesAndTheLastTextureOfTheLastFile) {
  engine::ByteBuffer first = pattern(64, 1), last = pattern(48, 9);
  Piece beyondTheFile = described("ghost", 1);
  beyondTheFile.rawOffset = 0x7FFFFFF0;  // skipped, not read
  engine::Bytes bundle = bundleOf({{named(21, "mat"), described("hero", 7), beyondTheFile, texture("early", 4, 4, 4, first)},
                                   {named(115, "shader"), texture("late", 4, 3, 4, last), described("villain", 9),
                                    named(1, "ignored")}});
  std::string file = (dir_ / "bundle.bin").string();
  testing_support::writeFile(file, asString(*bundle));

  // Both entry points must give the same result. Running them in turn also shows that the
  // dictionary list starts afresh for each job, since the second pass would otherwise find four
  // entries.
  for (bool fromPath : {false, true}) {
    Decoded d = fromPath ? decode([&](Misc::Complete c) { return Misc::read(file, "by path", std::nullopt, false, 4, c); })
                         : decodeBytes(bundle);
    ASSERT_TRUE(d.called) << fromPath;
    // The streamed text is evaluated only when the check fails, and then error holds a value, so
    // the dereference never meets an empty optional.
    EXPECT_EQ(d.error, std::nullopt) << *d.error;
    EXPECT_EQ(d.tag, fromPath ? "by path" : "tag");
    ASSERT_TRUE(d.record);
    EXPECT_EQ(d.info.a, 4);
    EXPECT_EQ(d.info.b, 3);
    EXPECT_EQ(d.info.textureFormat, 4);
    EXPECT_FALSE(d.info.flag);
    ASSERT_TRUE(d.info.bytes);
    EXPECT_EQ(*d.info.bytes, last);
    ASSERT_EQ(d.info.list.size(), 2u);
    EXPECT_EQ(*d.info.list[0].find("m_Name")->as<std::string>(), "hero");
    EXPECT_EQ(d.info.list[0].find("m_Value")->type, "int");
    EXPECT_EQ(*d.info.list[1].find("m_Name")->as<std::string>(), "villain");
    EXPECT_EQ(*d.info.list[1].find("m_Value")->as<int32_t>(), 9);
  }
  // Format 4 is handed back raw, so neither recorder may have been called.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(Misc::state.load(), Misc::STATE_IDLE);
  EXPECT_EQ(Misc::fileBuffer, nullptr);  // released when the job began
}

TEST_F(MiscRunner, BlockFormatsGoThroughTheDecoderWithTheirBlockEdge) {
  // Indexed by format - 48. The six edges repeat, so 48 and 54 both mean 4 × 4 blocks, and 53 and
  // 59 both mean 12 × 12.
  const int32_t edges[] = {4, 5, 6, 8, 10, 12, 4, 5, 6, 8, 10, 12};
  engine::ByteBuffer blocks = pattern(32, 3);
  for (int32_t format = 48; format <= 59; ++format) {
    for (bool high : {false, true}) {
      // Drops the calls of the previous round, so that the size check below counts this decode
      // alone.
      calls_.clear();
      Decoded d = decodeBytes(bundleOf({{texture("astc", 8, 2, format, blocks)}}), 4, high);
      ASSERT_EQ(d.error, std::nullopt) << format << ": " << *d.error;
      ASSERT_EQ(calls().size(), 1u) << format;
      DecoderCall call = calls()[0];
      EXPECT_EQ(call.high, high);
      EXPECT_EQ(call.blockWidth, edges[format - 48]) << format;
      EXPECT_EQ(call.blockHeight, edges[format - 48]) << format;
      EXPECT_EQ(call.width, 8);
      EXPECT_EQ(call.height, 2);
      EXPECT_EQ(*call.data, blocks);
      // Compares pointers: the decoder writes straight into the shared buffer, and the same buffer
      // is then handed back without a copy.
      EXPECT_EQ(call.output, Misc::buffer);
      EXPECT_TRUE(d.info.flag);
      EXPECT_EQ(d.info.a, 8);
      EXPECT_EQ(d.info.bytes, Misc::buffer);
      EXPECT_EQ((*d.info.bytes)[0], high ? 0xDD : 0xCC);
    }
  }
  // Format 60 is no block format: raw bytes, and its code reported; a later block texture leaves
  // the reported code as it was.
  Decoded raw = decodeBytes(bundleOf({{texture("raw", 2, 2, 60, blocks)}}));
  EXPECT_FALSE(raw.info.flag);
  EXPECT_EQ(raw.info.textureFormat, 60);
  EXPECT_EQ(*raw.info.bytes, blocks);
  Decoded block = decodeBytes(bundleOf({{texture("astc", 4, 4, 54, blocks)}}));
  EXPECT_TRUE(block.info.flag);
  EXPECT_EQ(block.info.textureFormat, 60);
}

// The steps depend on their order, as each one starts with the buffer the previous one left. With
// num 1 an 8 MiB buffer is kept although 4 MiB would do, while num 3 gets a fresh 12 MiB buffer
// even right after another of that size.
TEST_F(MiscRunner, OutputBufferIsNumTimesFourMebibytesAndReplacedAboveTheLimit) {
  engine::Bytes one = bundleOf({{texture("a", 4, 4, 54, pattern(16))}});
  engine::Bytes two = bundleOf({{texture("a", 4, 4, 54, pattern(16)), texture("b", 4, 4, 54, pattern(16))}});
  struct Step {
    engine::Bytes bundle;
    int32_t num;
    int64_t size;
    bool sameAsBefore;
  };
  const Step steps[] = {
      {one, 1, 4 * MiB, false},  // a new runner makes one
      {one, 1, 4 * MiB, true},   // reused
      {one, 2, 8 * MiB, false},  // shorter than 8 MiB: replaced
      {one, 1, 8 * MiB, true},   // long enough: reused
      {one, 3, 12 * MiB, false},  // above the limit: a new one every time
      {one, 3, 12 * MiB, false},
  };
  for (const Step& step : steps) {
    // Holding the old buffer keeps its address taken, so a new allocation cannot land there and
    // pass for the same buffer. In the first step this is null.
    engine::Bytes before = Misc::buffer;
    Decoded d = decodeBytes(step.bundle, step.num);
    ASSERT_EQ(d.error, std::nullopt) << *d.error;
    EXPECT_EQ(int64_t(Misc::buffer->size()), step.size) << step.num;
    EXPECT_EQ(Misc::buffer == before, step.sameAsBefore) << step.num;
  }
  // The recorded calls hold both outputs, so the two addresses stay distinct even after the runner
  // lets go of the first buffer.
  calls_.clear();
  decodeBytes(two, 3);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_NE(calls()[0].output, calls()[1].output);  // one new buffer per block texture
}

TEST_F(MiscRunner, FailuresEndTheJobWithAMessageAndNoRecord) {
  engine::Bytes good = bundleOf({{described("hero", 7), texture("t", 4, 4, 4, pattern(64))}});
  // Keeps the first half of the bytes of a bundle that is otherwise valid.
  engine::Bytes truncated = std::make_shared<engine::FixedBuffer>(good->begin(), good->begin() + good->size() / 2);
  // An empty error accepts any message that is not empty; "-" marks a case that has to succeed.
  struct Case {
    const char* what;
    engine::Bytes bundle;
    int32_t num;
    std::string error;  // a part of the message
  };
  // The too-large case misses by little: 2048 × 2049 × 1 is 4196352 bytes, 2048 more than the
  // 4194304 that num 1 provides.
  const Case cases[] = {
      {"no texture", bundleOf({{described("hero", 7), named(21, "mat")}}), 4, "[MISC] decode error bytes==null"},
      {"truncated bundle", truncated, 4, ""},
      {"not a bundle", std::make_shared<engine::FixedBuffer>(pattern(100)), 4, ""},
      {"output larger than the buffer", bundleOf({{texture("big", 2048, 2049, 54, pattern(16))}}), 1, "bytes"},
      {"output exactly the buffer", bundleOf({{texture("big", 2048, 1024, 54, pattern(16))}}), 2, "-"},
      {"negative bytes per pixel", bundleOf({{texture("t", 4, 4, 54, pattern(16))}}), -1, "negative"},
  };
  for (const Case& c : cases) {
    // Without this, an 8 MiB buffer from an earlier case could be reused for num 1, and the
    // too-large output would fit.
    Misc::buffer.reset();
    Decoded d = decodeBytes(c.bundle, c.num);
    ASSERT_TRUE(d.called) << c.what;
    if (c.error == "-") {
      EXPECT_EQ(d.error, std::nullopt) << c.what;
      continue;
    }
    ASSERT_TRUE(d.error) << c.what;
    // Needed besides the search below, because searching for an empty text succeeds in any
    // message, even an empty one.
    EXPECT_FALSE(d.error->empty()) << c.what;
    EXPECT_NE(d.error->find(c.error), std::string::npos) << c.what << ": " << *d.error;
    EXPECT_FALSE(d.record) << c.what;
    // A failed job also has to leave the static results empty, so that nothing half-decoded is
    // left for later readers.
    EXPECT_TRUE(Misc::desList.empty()) << c.what;
    EXPECT_EQ(Misc::bytes, nullptr) << c.what;
  }
  // Without decoders installed a block texture fails too.
  Misc::init({}, {}, {}, {}, {});
  EXPECT_NE(decodeBytes(bundleOf({{texture("t", 4, 4, 48, pattern(16))}})).error->find("decoder"), std::string::npos);
}

// An inner file that cannot be read is dropped, and the log says which and why; the job's own
// texts stay as they are.
TEST_F(MiscRunner, SkippedInnerFilesAreLoggedWithTheReadersReason) {
  SerializedFile unreadable = fileOf({described("lost", 1)});
  unreadable.generation = 12;
  SerializedFile good = fileOf({texture("t", 4, 4, 4, pattern(64))});
  const std::string why = "[MISC] skipped serialized file CAB-1: AF: unsupported generation 12";

  Decoded d = decodeBytes(std::make_shared<engine::FixedBuffer>(sampleBundle({unreadable, good})));
  // The job still succeeds, since the second inner file supplies a texture. With the unreadable
  // file alone, further down, no texture is found and the job fails.
  EXPECT_EQ(d.error, std::nullopt);
  EXPECT_EQ(log_.at(engine::LogLevel::Warning), std::vector<std::string>{why});

  d = decodeBytes(std::make_shared<engine::FixedBuffer>(sampleBundle({unreadable})));
  EXPECT_EQ(d.error, "[MISC] decode error bytes==null");
  EXPECT_EQ(log_.at(engine::LogLevel::Warning), (std::vector<std::string>{why, why}));

  decodeBytes(std::make_shared<engine::FixedBuffer>(sampleBundle({good})));
  EXPECT_EQ(log_.at(engine::LogLevel::Warning).size(), 2u) << "a later job logs only its own";
}

// Generation-6 files know no engine version of their own: the bundle's replaces it, except in the
// main data file. The texture's layout follows the version, so the pixels read tell which one won.
TEST_F(MiscRunner, GenerationSixTakesTheBundleVersionUnlessTheFileIsMainData) {
  // Builds a bundle with two competing versions: 5.6.4p2 in the container and 3.5.7f6 inside the
  // settings object. The texture is written in the given layout, so it reads properly only if the
  // matching version was chosen.
  auto bundleWith = [](const std::vector<int32_t>& layout) {
    SerializedFile file;
    file.generation = 6;
    SerializedClass textureClass;
    textureClass.classId = 28;
    textureClass.root = member("Texture", "Base");
    file.classes = {holderClass(141), textureClass};
    SerializedObject settings;
    settings.pathId = 1;
    settings.data = [] {
      ObjectBytes out;
      out.i32(0).i32(0).str("3.5.7f6").i32(0);
      return out.bytes();
    }();
    SerializedObject tex;
    tex.pathId = 2;
    // Index into classes, where textureClass comes second.
    tex.classIndex = 1;
    tex.data = textureObject(layout, true, false, 6, false);
    file.objects = {settings, tex};
    Format6 options;
    options.versionEngine = "5.6.4p2";
    return writeFormat6({{"CAB-1", writeSerialized(file)}}, options);
  };
  // The 3.5.7f6 layout serves only as a source here: the trailing pixel words are the same in both
  // layouts, so one expected value fits each case.
  engine::ByteBuffer pixels = textureObject({3, 5, 7, 6}, true, false, 6, false);
  pixels.erase(pixels.begin(), pixels.end() - 64);  // the 16 words after the image size
  // The name decides the outcome: mainData is read by the version in its settings object, while
  // mainData.bak is treated like any other file, so the whole name has to match.
  struct Case {
    std::vector<int32_t> layout;  // the version the texture was written for
    std::optional<std::string> fileName;  // none: a job from bytes
    bool readsPixels;
  };
  const Case cases[] = {
      {{5, 6, 4, 2}, std::nullopt, true}, {{5, 6, 4, 2}, "level0", true}, {{5, 6, 4, 2}, "mainData.bak", true},
      {{3, 5, 7, 6}, "mainData", true},   {{3, 5, 7, 6}, std::nullopt, false}, {{5, 6, 4, 2}, "mainData", false},
  };
  for (const Case& c : cases) {
    engine::ByteBuffer bundle = bundleWith(c.layout);
    Decoded d;
    if (c.fileName) {
      std::string path = (dir_ / "data" / *c.fileName).string();
      testing_support::writeFile(path, asString(bundle));
      d = decode([&](Misc::Complete done) { return Misc::read(path, "p", std::nullopt, false, 4, done); });
    } else {
      d = decodeBytes(std::make_shared<engine::FixedBuffer>(bundle));
    }
    // A wrong version may end in an error or in other bytes, and either counts as not read.
    bool read = !d.error && d.info.bytes && *d.info.bytes == pixels;
    EXPECT_EQ(read, c.readsPixels) << c.fileName.value_or("<bytes>") << " " << c.layout[0];
  }
}

TEST_F(MiscRunner, OutputFileGetsTheOutputBytesInNewDirectories) {
  engine::ByteBuffer image = pattern(64);
  std::string raw = (dir_ / "out/raw/tex.bin").string();
  ASSERT_EQ(decodeBytes(bundleOf({{texture("t", 4, 4, 4, image)}}), 4, false, raw).error, std::nullopt);
  EXPECT_EQ(testing_support::readFile(raw), asString(image));

  std::string block = (dir_ / "out/block/tex.bin").string();
  ASSERT_EQ(decodeBytes(bundleOf({{texture("t", 3, 2, 54, image)}}), 4, false, block).error, std::nullopt);
  std::string written = testing_support::readFile(block);
  // 24 bytes, from a shared buffer of 16 MiB.
  ASSERT_EQ(written.size(), 3u * 2 * 4);  // width × height × num, not the whole buffer
  EXPECT_EQ(uint8_t(written[0]), 0xCC);

  std::string empty = (dir_ / "out/empty.bin").string();
  ASSERT_EQ(decodeBytes(bundleOf({{texture("t", 0, 0, 54, image)}}), 4, false, empty).error, std::nullopt);
  // A texture without pixels still creates its file. If it were absent, file_size would throw and
  // fail the test.
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  // The parent of x.bin is a regular file, so its directory cannot be made. The decode itself
  // would succeed, yet a failed write has to fail the whole job.
  testing_support::writeFile(dir_ / "blocker", "a file where a directory should be");
  Decoded d = decodeBytes(bundleOf({{texture("t", 4, 4, 4, image)}}), 4, false, (dir_ / "blocker/x.bin").string());
  ASSERT_TRUE(d.error);
  EXPECT_FALSE(d.record);
}

// (error, tag, bytes) of a file read, or (error, tag, address, length) of a pointer read.
struct FileResult {
  bool called = false;
  std::optional<std::string> error;  // none on success
  std::string tag;
  engine::Bytes bytes;
  void* address = nullptr;
  // Starts at -1 so that the 0 reported for a failed read can be told from a callback that never
  // set it.
  int32_t length = -1;
};

FileResult readFile(const std::string& path) {
  FileResult r;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_TRUE(Misc::readFile(path, "file", [&r](const std::optional<std::string>& e, const std::string& t,
                                                const engine::Bytes& b) {
    r = {true, e, t, b};
  }));
  // The callback writes into the local r, so the result has to be handed back before this function
  // returns.
  handBackUntil([&] { return r.called; });
  return r;
}

FileResult readPointer(const std::string& path) {
  FileResult r;
  EXPECT_TRUE(Misc::readFileIntPtr(path, "ptr", [&r](const std::optional<std::string>& e, const std::string& t,
                                                     void* address, int32_t length) {
    r = {true, e, t, nullptr, address, length};
  }));
  handBackUntil([&] { return r.called; });
  return r;
}

TEST_F(MiscRunner, FileReadFillsTheSharedBufferOfAtLeastEightMebibytes) {
  std::string small = asString(pattern(100));
  testing_support::writeFile(dir_ / "small.bin", small);
  FileResult r = readFile((dir_ / "small.bin").string());
  ASSERT_TRUE(r.called);
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.tag, "file");
  ASSERT_EQ(r.bytes, Misc::buffer);
  // The buffer is far longer than the 100 bytes read, so its size says nothing about the file; the
  // content length is in Misc::fileSize.
  EXPECT_EQ(r.bytes->size(), 8388608u);
  EXPECT_EQ(std::string(r.bytes->begin(), r.bytes->begin() + 100), small);
  EXPECT_EQ(Misc::fileSize, 100);

  FileResult missing = readFile((dir_ / "absent.bin").string());
  EXPECT_EQ(missing.error, "not File.Exists");
  EXPECT_EQ(missing.bytes, nullptr);
  EXPECT_EQ(readFile(dir_.str()).error, "not File.Exists");  // a directory is no file
}

TEST_F(MiscRunner, PointerReadPinsTheBufferWhoseAddressItHandedOut) {
  std::string content = asString(pattern(1000, 5));
  testing_support::writeFile(dir_ / "a.bin", content);
  // Pins are counted across the whole process, so the test compares against the count it started
  // with.
  size_t pinned = Misc::pinnedBuffers();
  FileResult r = readPointer((dir_ / "a.bin").string());
  ASSERT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.tag, "ptr");
  EXPECT_EQ(r.length, 1000);
  ASSERT_EQ(r.address, Misc::buffer->data());
  EXPECT_EQ(Misc::pObject, r.address);
  EXPECT_EQ(readPointer((dir_ / "a.bin").string()).address, r.address);  // the same buffer, pinned once
  EXPECT_EQ(Misc::pinnedBuffers(), pinned + 1);

  // A larger file replaces the shared buffer; the old one stays where the address points.
  std::string large(9 * MiB, 'x');
  testing_support::writeFile(dir_ / "large.bin", large);
  FileResult big = readFile((dir_ / "large.bin").string());
  ASSERT_EQ(big.error, std::nullopt);
  EXPECT_NE(big.bytes->data(), r.address);
  Misc::buffer.reset();
  // A pointer read leaves r.bytes null and Misc::buffer has moved on, so no reference in this test
  // keeps the old buffer alive. Only the pin makes this address still readable.
  EXPECT_EQ(std::string(static_cast<const char*>(r.address), 1000), content);

  FileResult missing = readPointer((dir_ / "absent.bin").string());
  EXPECT_EQ(missing.error, "not File.Exists");
  EXPECT_EQ(missing.address, nullptr);
  EXPECT_EQ(missing.length, 0);
}

TEST_F(MiscRunner, RequestsWhileAResultWaitsAreRefusedAndCallbacksMayStartTheNextJob) {
  engine::Bytes bundle = bundleOf({{texture("t", 4, 4, 4, pattern(64))}});
  bool first = false;
  std::string firstTag;  // read after the callback started the next job, which has a tag of its own
  FileResult next;
  bool nextAccepted = false;
  std::string path = (dir_ / "next.bin").string();
  testing_support::writeFile(path, "next");
  ASSERT_TRUE(Misc::readBuffer(bundle, "one", std::nullopt, false, 4,
                               [&](const std::optional<std::string>&, const std::string& tag,
                                   std::shared_ptr<MiscINFO>) {
                                 first = true;
                                 // Requested from inside the callback, so the runner has to accept
                                 // new work before the callback returns.
                                 nextAccepted = Misc::readFile(path, "two", [&](const std::optional<std::string>& e,
                                                                               const std::string& t,
                                                                               const engine::Bytes& b) {
                                   next = {true, e, t, b};
                                 });
                                 firstTag = tag;
                               }));
  // Wait for the result without handing it back.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls the state instead of handing back, because handing back would run the callback and end
  // the waiting state that the refusals below depend on.
  while (Misc::state.load() != Misc::STATE_DECODED && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Misc::state.load(), Misc::STATE_DECODED);
  EXPECT_FALSE(Misc::readBuffer(bundle, "refused", std::nullopt, false, 4, {}));
  EXPECT_FALSE(Misc::read("x", "refused", std::nullopt, false, 4, {}));
  EXPECT_FALSE(Misc::readFile("x", "refused", {}));
  EXPECT_FALSE(Misc::readFileIntPtr("x", "refused", {}));
  auto errors = log_.at(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 4u);
  // State 2 is STATE_DECODED. The two decode requests share one text and the two file reads
  // another, logged in the order of the calls above.
  EXPECT_EQ(errors[0], "[MISC READ ERROR] state:2");
  EXPECT_EQ(errors[1], "[MISC READ ERROR] state:2");
  EXPECT_EQ(errors[2], "[MISC READ FILE ERROR] state:2");
  EXPECT_EQ(errors[3], "[MISC READ FILE ERROR] state:2");

  // Waiting for the second result covers the first as well, since the second job is only requested
  // by the first callback.
  ASSERT_TRUE(handBackUntil([&] { return next.called; }));
  EXPECT_TRUE(first);
  EXPECT_TRUE(nextAccepted);
  EXPECT_EQ(firstTag, "one");
  EXPECT_EQ(next.tag, "two");
  EXPECT_EQ(std::string(next.bytes->begin(), next.bytes->begin() + 4), "next");
}

TEST_F(MiscRunner, DestroyingTheComponentRetiresTheWorkerAndALaterRequestStartsAnother) {
  ASSERT_EQ(decodeBytes(bundleOf({{texture("t", 4, 4, 4, pattern(64))}})).error, std::nullopt);
  // A lower bound, as a worker retired by an earlier test may still be winding down.
  EXPECT_GE(Misc::runningWorkers(), 1);
  Misc component;
  component.onDestroy();
  EXPECT_EQ(Misc::thread.load(), 0u);
  // The thread id is cleared at once, but the worker ends later by itself, so the count has to be
  // waited for. Reaching zero here is what allows the exact count of one below.
  ASSERT_TRUE(handBackUntil([] { return Misc::runningWorkers() == 0; }));
  ASSERT_EQ(decodeBytes(bundleOf({{texture("t", 4, 4, 4, pattern(64))}})).error, std::nullopt);
  EXPECT_EQ(Misc::runningWorkers(), 1);
}

// A component destroyed before the worker's first poll (the requester or another): the request is
// still run and handed back, and the next request is accepted.
TEST_F(MiscRunner, ARequestOutlivesADestroyedComponentAndTheNextRequestWorks) {
  testing_support::writeFile(dir_ / "a.bin", "abc");
  // The second round shows that the runner still accepts work after the first component was
  // destroyed.
  for (int round = 0; round < 2; ++round) {
    bool called = false;
    ASSERT_TRUE(Misc::readFile((dir_ / "a.bin").string(), "t", [&](const std::optional<std::string>& e, const std::string&, const engine::Bytes& b) {
      // Set only for a successful read with the right content, so a failed read makes the wait
      // below run out.
      called = !e && b && (*b)[0] == 'a';
    })) << round;
    Misc gone;
    gone.onDestroy();
    EXPECT_TRUE(handBackUntil([&] { return called; }, 3000)) << round;
  }
}

// A quit waits for the decode worker: none runs once it returns, also with a job requested.
TEST_F(MiscRunner, QuitEndsTheWorkerBeforeItReturns) {
  testing_support::writeFile(dir_ / "b.bin", std::string(1 << 20, 'b'));
  {
    // The inner scope destroys the engine before the static state is cleaned up below.
    engine::Engine e{engine::EngineSettings{"/pkg.apk", dir_.str()}};
    e.createObject("misc").addComponent<Misc>();
    ASSERT_TRUE(Misc::readFile((dir_ / "b.bin").string(), "t", nullptr));
    e.shutdown();
    // Checked without waiting, unlike after onDestroy: shutdown itself must not return while a
    // worker runs.
    EXPECT_EQ(Misc::runningWorkers(), 0);
  }
  // The quit may come before or after the worker took the request. A finished result is handed
  // back first, then the state is forced to idle, since any other state would make the runner
  // refuse the next test's request.
  Misc::handBack();
  Misc::state.store(Misc::STATE_IDLE);  // a request the quit left untaken
}

}  // namespace
