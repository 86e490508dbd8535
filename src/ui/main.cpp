#include "descriptor_limit.h"
#include "search_app.h"

int main(int argc, char** argv) {
  talve::RaiseDescriptorLimit();  // before any thread starts
  talve::SearchApp app;
  return app.Run(argc, argv);
}
