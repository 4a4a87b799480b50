// The player's --astc-decoder: a packaged game script decodes an ASTC bundle from its data
// directory; with astcenc the pixels come back, with the default do-nothing pair the fresh output
// buffer stays as it was.
#include <gtest/gtest.h>

#include "AstcSamples.h"
#include "MiscSamples.h"
#include "support/TestSupport.h"

using namespace misc_samples;
using testing_support::shellQuote;

namespace {

// Prints one line, either the first pixel's four bytes or the error, and then quits; the test
// looks for that line in the player's output.
const char kMain[] = R"(
function Main()
  local misc = Engine.SceneObject.New("misc"):AddComponent(Misc)
  misc:read(Engine.Application.persistentDataPath .. "/tex.bundle", "t", nil, false, 4, function(err, tag, info)
    if err then print("decode failed " .. err) else
      print("pixel " .. info.bytes[0] .. " " .. info.bytes[1] .. " " .. info.bytes[2] .. " " .. info.bytes[3])
    end
    Engine.Application.Quit()
  end)
end
)";

TEST(MiscPlayer, AstcDecoderOptionChoosesTheBlockDecoders) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "assets/src/Lua/Main.lua", kMain);
  engine::ByteBuffer solid(16 * 16 * 4);
  // Every pixel has the same colour, so the first one is enough to tell whether the blocks were
  // decoded.
  for (size_t i = 0; i < solid.size(); i += 4) solid[i] = 200, solid[i + 1] = 100, solid[i + 2] = 50, solid[i + 3] = 255;
  engine::Bytes blocks = astc_samples::encode(solid, 16, 16, 4);
  // The bundle goes into the data directory, not the package, because the script looks for it
  // under persistentDataPath.
  testing_support::writeFile(dir / "data/tex.bundle", asString(*bundleOf({{texture("astc", 16, 16, 54, *blocks)}})));

  std::string player = shellQuote(testing_support::binaryDir() + "/luahost");
  std::string apk = (dir / "game.apk").string();
  // Packing has to succeed before anything else, since every run below starts from this package.
  ASSERT_EQ(testing_support::run(player + " pack --assets " + shellQuote((dir / "assets").string()) + " -o " +
                                 shellQuote(apk)),
            0);
  struct Case {
    std::string option;
    std::string line;
  };
  // Leaving the option out must behave like "none": the script still gets its texture without an
  // error, but the pixels are zero.
  for (const Case& c : {Case{"", "pixel 0 0 0 0"}, Case{"--astc-decoder none", "pixel 0 0 0 0"},
                        Case{"--astc-decoder astcenc", "pixel 200 100 50 255"}}) {
    int status = -1;
    // Error output is merged in, so the line is found on either stream and a failure shows
    // everything the player wrote.
    std::string out = testing_support::capture(player + " run --package " + shellQuote(apk) + " --data " +
                                                   shellQuote((dir / "data").string()) + " --fps 200 --frames 1000 " +
                                                   c.option + " 2>&1",
                                               &status);
    EXPECT_EQ(status, 0) << c.option << "\n" << out;
    EXPECT_NE(out.find("I " + c.line), std::string::npos) << c.option << "\n" << out;
  }
  int status = -1;
  // An unknown decoder name must end the player with status 2.
  testing_support::capture(player + " run --package " + shellQuote(apk) + " --data /tmp --astc-decoder gpu 2>&1", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
