"""Locust users that are real game clients: each simulated user runs one headless luahost player
and turns the lines its scripts report (Engine.Report) into Locust's request events."""
from . import locust_version

locust_version.repair()

from .user import LuahostUser  # noqa: E402  (after the repair: it imports Locust's runners)

__all__ = ["LuahostUser"]
