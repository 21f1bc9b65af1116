#include <gtest/gtest.h>

#include "lib/messages.h"
#include "report/run/tests/queue_test_kit.h"

namespace qy {
namespace {

using testing::MemoryCursor;
using testing::QueueRun;
using Lines = std::vector<std::string>;

std::string Joined(const Lines& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(PrintQueue, Explore) {
  MemoryCursor rows({"REGION", "CITY", "NAME"},
                    {{"N", "Lille", "a"}, {"N", "Lille", "b"}, {"N", "Rouen", "c"}, {"S", "Nice", "d"}});
  QueueRun run({"\tBlock=PageHeader", "\t\tHeight=1",
                "\tBlock=Detail", "\t\tHeight=0.5",
                "\t\tField=Region, String, Data, REGION", "\t\t\tGroupLevel=1",
                "\t\tField=City, String, Data, CITY", "\t\t\tGroupLevel=2",
                "\tBlock=GroupHeader1", "\t\tHeight=1",
                "\tBlock=GroupHeader2", "\t\tHeight=1",
                "\tBlock=GroupFooter1", "\t\tHeight=1",
                "\tBlock=GroupFooter2", "\t\tHeight=1",
                "\tBlock=PageFooter", "\t\tHeight=1"},
               &rows);
  run.Run();
  std::cout << Joined(run.device.Trace) << "----\n" << Joined(run.Dump());
}

}  // namespace
}  // namespace qy
