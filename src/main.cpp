// quorvix: a BBS door that shows the BBS's user list.
#include <memory>
#include <string>
#include <vector>

#include "lister/main_line.h"
#include "platform/host/host_machine.h"
#include "run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quorvix::HostMachine machine(std::move(arguments), quorvix::MakeHeadlessConsole());
  auto run = std::make_unique<quorvix::Run>(machine);
  quorvix::RunProgram(*run);
}
