// The signals that end the Linux program (SIGTERM, SIGINT, SIGHUP): the handler does no
// more than wake the event loop, which runs the quit action once however many came; a
// signal inherited as ignored stays ignored; the handlers that were there before come
// back with the object.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <string>
#include <unistd.h>

#include "linux/program/quit_signals.h"

namespace vostrel::program {
namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "linux_quit_signals_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the quit action ends it; 1 when it never does (a generous
// limit, never reached when all is well).
int RunLoop() {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    limit.start(20000);
    return QCoreApplication::exec();
}

volatile std::sig_atomic_t gOwnHandlerCalls = 0;
extern "C" void OwnHandler(int) { gOwnHandlerCalls = gOwnHandlerCalls + 1; }

std::string SignalName(const testing::TestParamInfo<int>& row) {
    return row.param == SIGTERM ? "SIGTERM" : row.param == SIGINT ? "SIGINT" : "SIGHUP";
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, RunsTheQuitActionFromTheLoopOnceForEverySignalThatCame) {
    App();
    QuitSignals ending;
    ASSERT_TRUE(ending.ok());
    int calls = 0;
    ending.SetQuit([&calls] {
        ++calls;
        QCoreApplication::exit(0);
    });
    std::raise(GetParam());
    std::raise(GetParam());
    EXPECT_EQ(calls, 0) << "nothing but the pipe in the handler";
    EXPECT_FALSE(ending.received());
    EXPECT_EQ(RunLoop(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ending.received());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalName);

// nohup, and a script's background job (SIGINT), start the program with the signal
// ignored: it stays ignored, and the two others still end the program.
class InheritedIgnored : public testing::TestWithParam<int> {};

TEST_P(InheritedIgnored, StaysIgnoredWhileTheOthersStillEndTheProgram) {
    App();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    sigaction(GetParam(), &ignore, &before);
    {
        QuitSignals ending;
        ASSERT_TRUE(ending.ok());
        struct sigaction now {};
        sigaction(GetParam(), nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        int calls = 0;
        ending.SetQuit([&calls] {
            ++calls;
            QCoreApplication::exit(0);
        });
        // raise() returns after a handler has run: a byte would be in the pipe already.
        std::raise(GetParam());
        QCoreApplication::processEvents();
        EXPECT_FALSE(ending.received());
        EXPECT_EQ(calls, 0);
        for (const int other : {SIGTERM, SIGINT, SIGHUP})
            if (other != GetParam()) std::raise(other);
        EXPECT_EQ(RunLoop(), 0);
        EXPECT_EQ(calls, 1);
    }
    struct sigaction after {};
    sigaction(GetParam(), nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "ignored again after the object";
    sigaction(GetParam(), &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, InheritedIgnored, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalName);

TEST(QuitSignals, WithoutAnActionASignalIsOnlyNoted) {
    App();
    QuitSignals ending;
    std::raise(SIGTERM);
    for (int turn = 0; turn < 2000 && !ending.received(); ++turn) {
        QCoreApplication::processEvents();
        if (!ending.received()) usleep(10000);
    }
    EXPECT_TRUE(ending.received());
}

TEST(QuitSignals, TheHandlersBeforeComeBackAndASecondObjectTakesNothing) {
    App();
    struct sigaction own {};
    own.sa_handler = OwnHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction before[3];
    const int kEnding[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i) sigaction(kEnding[i], &own, &before[i]);
    {
        QuitSignals first;
        ASSERT_TRUE(first.ok());
        const QuitSignals second;
        EXPECT_FALSE(second.ok());
        std::raise(SIGHUP);
        EXPECT_EQ(gOwnHandlerCalls, 0);
        first.SetQuit([] { QCoreApplication::exit(0); });
        EXPECT_EQ(RunLoop(), 0) << "the first still hears the signals";
    }
    for (int sig : kEnding) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &OwnHandler) << sig;
    }
    std::raise(SIGTERM);
    EXPECT_EQ(gOwnHandlerCalls, 1);
    for (int i = 0; i < 3; ++i) sigaction(kEnding[i], &before[i], nullptr);
}

}  // namespace
}  // namespace vostrel::program
