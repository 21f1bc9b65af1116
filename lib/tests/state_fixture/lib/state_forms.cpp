// Each variable written here is state that the mutable-state check
// (lib/tests/check_state.py) must report; each is read by a function so that
// the compiler keeps it. The constant table at the end is no state.
// The layout is part of the fixture: clang-format would undo it.
// clang-format off
#include <map>
#include <string>

namespace fixture {

int g(0);

std::map<std::string,
         int> counts;

namespace {
  std::string lastName;
}

std::string& Buffer() {
  static std::string buffer(16, ' ');
  return buffer;
}

std::string& FirstOrSecond(bool first) {
  static std::string one, second;
  return first ? one : second;
}

void Remember(const std::string& name) {
  lastName = name;
  ++counts[name];
  g += static_cast<int>(name.size());
}

const std::string& LastName() { return lastName; }

const std::string& Table() {
  static const std::string table(3, 'x');
  return table;
}

}  // namespace fixture
