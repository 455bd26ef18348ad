// The viewer's tests share one Qt application object.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

// Qt needs its application object for the whole run; listing the tests
// needs none.
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  void TearDown() override { delete app; }

 private:
  QApplication *app = nullptr;
};

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtApplication);
  return RUN_ALL_TESTS();
}
