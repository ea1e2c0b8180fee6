// tessaly-sim: reads a scenario (one JSON object per line) from the file
// named on the command line, or from standard input, and writes what the
// system does as JSON lines on standard output.
#include <fstream>
#include <iostream>
#include <string>

#include "platform/dispatch/MainQueue.h"
#include "sim/OutputWriter.h"
#include "sim/ScenarioRunner.h"

int main(int argc, char** argv) {
  // The thread that runs main() is the simulated device's main thread.
  platform::MainThread::bindToCurrentThread();
  if (argc > 2) {
    std::cerr << "usage: tessaly-sim [scenario.jsonl]\n";
    return 2;
  }
  std::ifstream file;
  if (argc == 2) {
    file.open(argv[1]);
    if (!file) {
      std::cerr << "tessaly-sim: cannot open " << argv[1] << "\n";
      return 2;
    }
  }
  std::istream& in = argc == 2 ? static_cast<std::istream&>(file) : std::cin;
  sim::OutputWriter out;
  sim::ScenarioRunner runner(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!runner.handleLine(line)) break;
  }
  runner.shutDown();
  return 0;
}
