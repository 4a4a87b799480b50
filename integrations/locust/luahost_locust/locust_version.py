"""Debian's Locust carries an empty version string. Its master takes a worker that announces an
empty version for one older than 2.0 and refuses it, so master and workers that are the very same
package never meet. Giving every module that copied the version the package's own one, before a
runner starts, lets a plain locustfile run on the master and each worker unchanged."""
import locust

# python3-locust's upstream release in Debian 12.
DEBIAN_VERSION = "2.12.1"

# The modules of Locust that keep their own copy of the version string, and the name they keep it by.
COPIES = (("locust", "__version__"), ("locust.runners", "__version__"), ("locust.main", "version"),
          ("locust.argument_parser", "version"), ("locust.web", "version"))


def repair(version=DEBIAN_VERSION):
    """Sets version wherever Locust's own is empty; a Locust with a version is left alone.
    Returns the version Locust announces from now on."""
    import importlib

    if locust.__version__:
        return locust.__version__
    for module_name, attribute in COPIES:
        try:
            module = importlib.import_module(module_name)
        except ImportError:  # the web UI's Flask may be missing on a headless worker
            continue
        if not getattr(module, attribute, None):
            setattr(module, attribute, version)
    return version
