#include "search_app.h"

int main(int argc, char** argv) {
  talve::SearchApp app;
  return app.Run(argc, argv);
}
