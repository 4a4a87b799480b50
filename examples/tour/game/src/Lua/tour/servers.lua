-- Where the tour finds its servers. examples/tour/run.sh writes this file with the ports of the
-- servers it starts; these are the ports for servers started by hand:
--   tools/game_server.py --port 7701 & tools/download_test_server.py --port 7702 &
return {
  game = { host = "127.0.0.1", port = 7701 },
  http = "http://127.0.0.1:7702",
}
