#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/einzelinstanz.h"
#include "platform/testhilfe.h"

using namespace vqx;

TEST(Einzelinstanz, OneInstancePerProgramAndFolder) {
    test::TempOrdner tmp;
    {
        Einzelinstanz erste("rec_ib", tmp / "a");
        ASSERT_TRUE(erste.erworben());
        Einzelinstanz zweite("rec_ib", tmp / "a/");
        EXPECT_FALSE(zweite.erworben());
        EXPECT_TRUE(Einzelinstanz::laeuft("rec_ib", tmp / "a"));
        EXPECT_FALSE(Einzelinstanz::laeuft("rec_ib", tmp / "b"));     // another folder
        EXPECT_FALSE(Einzelinstanz::laeuft("rec_taipan", tmp / "a"));  // another program
    }
    EXPECT_FALSE(Einzelinstanz::laeuft("rec_ib", tmp / "a"));
}

TEST(Einzelinstanz, AKilledInstanceLeavesNoLockBehind) {
    test::TempOrdner tmp;
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    pid_t kind = ::fork();
    if (kind == 0) {
        Einzelinstanz e("rec_ib", tmp.pfad());
        char c = e.erworben() ? 'j' : 'n';
        (void)!::write(rohr[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(rohr[0], &c, 1), 1);
    ASSERT_EQ(c, 'j');
    EXPECT_TRUE(Einzelinstanz::laeuft("rec_ib", tmp.pfad()));
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
    EXPECT_FALSE(Einzelinstanz::laeuft("rec_ib", tmp.pfad()));
    ::close(rohr[0]);
    ::close(rohr[1]);
}
