/*
 * Collects the six pages from factories declared here by hand, so no header has to name the page
 * classes. The quality page fills the last slot, Other.
 */
#include "console/InformationPages.h"

std::unique_ptr<ConsolePage> makeSystemPage();
std::unique_ptr<ConsolePage> makeEnvironmentPage();
std::unique_ptr<ConsolePage> makeScreenPage();
std::unique_ptr<ConsolePage> makeGraphicsPage();
std::unique_ptr<ConsolePage> makeInputPage();
std::unique_ptr<ConsolePage> makeQualityPage();

std::array<std::unique_ptr<ConsolePage>, 6> makeInformationPages() {
  return {makeSystemPage(), makeEnvironmentPage(), makeScreenPage(),
          makeGraphicsPage(), makeInputPage(), makeQualityPage()};
}
