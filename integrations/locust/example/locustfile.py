"""Load-tests the game server with the tour's server round trip: every Locust user is one headless
luahost player running the bot game beside this file (example/bot), which connects, takes the
greeting and times one echo after another ("connect" and "echo" in Locust's stats).

  tools/game_server.py --port 7701 &
  PYTHONPATH=integrations/locust locust -f integrations/locust/example/locustfile.py \\
      --headless -u 100 -r 20 -t 60s

Settings from the environment: LUAHOST (the player, default build/luahost of this checkout),
GAME_SERVER (HOST:PORT, default 127.0.0.1:7701), BOT_FPS (frames a second, default 10) and
BOT_PAUSE (seconds between pings, default 1), BOT_DATA (a folder for the users' data
directories, kept after the run; default: temporary ones).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # luahost_locust, when PYTHONPATH does not name it

from luahost_locust import LuahostUser  # noqa: E402


class TourBot(LuahostUser):
    player = os.environ.get("LUAHOST", os.path.join(HERE, "..", "..", "..", "build", "luahost"))
    game_dir = os.path.join(HERE, "bot")
    fps = int(os.environ.get("BOT_FPS", "10"))
    server = os.environ.get("GAME_SERVER", "127.0.0.1:7701")
    pause = os.environ.get("BOT_PAUSE", "1")
    data_root = os.environ.get("BOT_DATA")  # None: a temporary data directory per user

    def arguments(self, index):
        return [index, self.server, self.pause]
