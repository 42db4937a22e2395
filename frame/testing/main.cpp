// The main() of every window test program: see frame_testing.h.
namespace frame::testing::detail {
int runAllTests(int argc, char** argv);
}

int main(int argc, char** argv)
{
    return frame::testing::detail::runAllTests(argc, argv);
}
