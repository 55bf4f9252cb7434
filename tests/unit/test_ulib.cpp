// Firm lookup, status-code texts, message boxes and the system helpers.
#include "platform/process/process.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Two firms share id 7 so that the order of the list decides: the earlier one, A, must be
// returned. Ids that no firm has give a null pointer.
TEST(Firms, LookupFindsTheFirstFirmWithTheId) {
    TFirmList list;
    list.push_back(std::make_unique<TFirmObject>(7, "A", "h1", 3389, "p"));
    list.push_back(std::make_unique<TFirmObject>(7, "B", "h2", 3389, "p"));
    list.push_back(std::make_unique<TFirmObject>(9, "C", "h3", 3390, "p"));
    EXPECT_EQ(firmFromId(list, 7)->Name, "A");
    EXPECT_EQ(firmFromId(list, 9)->Host, "h3");
    EXPECT_EQ(firmFromId(list, 0), nullptr);
    EXPECT_EQ(firmFromId(list, 8), nullptr);
}

// 262, 518 and 774 share one wording. 65536 + 264 has a bit set above the low sixteen and must
// still give the time-out text, whereas FatalErrorText(65536 + 2) below must give the
// unknown-error text.
TEST(StatusTexts, DisconnectReasons) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {2824, "Oturumunuz bir başka kullanıcı tarafından alındı"},
        {65536 + 264, "Bağlantı zaman aşımı"},
        {4, "Bilinmeyen bağlantı hatası"},
        {262, "Yetersiz hafıza"},
        {518, "Yetersiz hafıza"},
        {774, "Yetersiz hafıza"},
        {1, "Yerel kapanma (hata değil)"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(DisconnectReasonText(code), QString::fromUtf8(text)) << code;
}

TEST(StatusTexts, FatalErrors) {
    EXPECT_EQ(FatalErrorText(6), QString::fromUtf8("Bilinmeyen hata"));
    EXPECT_EQ(FatalErrorText(0), QString::fromUtf8("Bilinmeyen bir hata oluştu"));
    EXPECT_EQ(FatalErrorText(100), QString::fromUtf8("Internet (Winsock), Başlatma hatası"));
    EXPECT_EQ(FatalErrorText(65536 + 2), QString::fromUtf8("Bilinmeyen hata"));
    EXPECT_TRUE(FatalErrorText(200).startsWith(QString::fromUtf8("Sunucunun kimliği değişti")));
}

// Codes 262 and 518 start with the same words but have separate catalogue keys, so replacing one
// must not touch the other. The merged text stays in the process-wide catalogue afterwards, so
// DisconnectReasons, which expects the built-in text for 262, has to run before this test.
TEST(StatusTexts, SharedTextsAreTranslatedSeparatelyAndFollowTheCatalogue) {
    const QString before = GetLangText("Enum_DisconnectionError_518");
    MergeLangSection({{"Enum_DisconnectionError_262", "Out of memory (262)"}});
    EXPECT_EQ(DisconnectReasonText(262), "Out of memory (262)");
    EXPECT_EQ(DisconnectReasonText(518), before);
}

TEST(Scrambler, IsItsOwnInverseAndMatchesFixedVectors) {
    QByteArray empty;
    DescrambleStream(empty, 0x1234);
    EXPECT_TRUE(empty.isEmpty());

    // 34 bytes reach two past the 32-byte period, so that the repeat can be seen at index 32. Zero
    // input makes each output byte the complemented key byte itself.
    QByteArray zeros(34, '\0');
    DescrambleStream(zeros, 0x5A3C);
    // p=0: ~0 ^ 0x3C; p=1: ~0 ^ (0x5A3C>>1 & 0xFF = 0x1E); p=8: ~0 ^ 0x5A; p>=15: only ~.
    EXPECT_EQ(quint8(zeros[0]), 0xFF ^ 0x3C);
    EXPECT_EQ(quint8(zeros[1]), 0xFF ^ 0x1E);
    EXPECT_EQ(quint8(zeros[8]), 0xFF ^ 0x5A);
    // Bit 15 of 0x5A3C is clear, so the key shifted by 15 is already 0 and only the complement is
    // left. By the formula above, a key with that bit set would still change this byte.
    EXPECT_EQ(quint8(zeros[15]), 0xFF);
    EXPECT_EQ(quint8(zeros[16]), 0xFF);
    EXPECT_EQ(quint8(zeros[31]), 0xFF);
    EXPECT_EQ(quint8(zeros[32]), 0xFF ^ 0x3C); // the pattern repeats every 32 bytes

    // 1000 bytes are 31 whole periods of 32 and 8 bytes more, so the round trip also covers a
    // partial period at the end.
    QByteArray data(1000, '\0');
    for (char& c : data)
        c = char(QRandomGenerator::global()->generate());
    const QByteArray original = data;
    DescrambleStream(data, 0xBEEF);
    // Without this check, a function that left the data alone would pass the round trip below.
    EXPECT_NE(data, original);
    DescrambleStream(data, 0xBEEF);
    EXPECT_EQ(data, original);
}

// Both kinds of slash separate segments, also when mixed. The name is empty when nothing follows
// the last separator, and also when there is no separator at all, as for a bare "update.zip".
TEST(UrlFileNameTest, TakesTheLastSegment) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/krvclient/v2/update.zip", "update.zip"},
        {"C:\\dl\\setup.zip", "setup.zip"},
        {"https://h/a\\b/c.zip", "c.zip"},
        {"https://h/dir/", ""},
        {"update.zip", ""},
        {"", ""}};
    for (auto [in, out] : cases)
        EXPECT_EQ(UrlFileName(in), out) << in;
}

TEST(SplitArgumentsTest, SplitsLikeAShellWithoutExpanding) {
    using L = QStringList;
    const std::pair<const char*, L> cases[] = {
        {"/quiet /norestart", L{"/quiet", "/norestart"}},
        {"  -n 'a b'  \"c \\\"d\\\"\" e\\ f", L{"-n", "a b", "c \"d\"", "e f"}},
        {"$HOME `x` ;|&", L{"$HOME", "`x`", ";|&"}},
        {"''", L{""}},
        {"", L{}}};
    for (const auto& [in, out] : cases) {
        const auto words = krv::SplitArguments(in);
        // The result must hold a value before it is dereferenced; an unclosed quote, as in the
        // last check, gives none.
        ASSERT_TRUE(words) << in;
        EXPECT_EQ(*words, out) << in;
    }
    EXPECT_FALSE(krv::SplitArguments("'open"));
}

TEST(RunProcessTest, ReturnsTheExitCodeWhenWaiting) {
    // Exit statuses have eight bits here: an installer's 3010 arrives as 3010 & 255.
    EXPECT_EQ(RunProcess("sh", "-c 'exit 3'", rpWait), 3);
    // 3010 & 255 is 194, since 3010 = 11 * 256 + 194, so the shell is told to exit with 194 and
    // the same number must come back.
    EXPECT_EQ(RunProcess("sh", QString("-c 'exit %1'").arg(3010 & 255), rpWait | rpHidden),
              3010 & 255);
    // After -c and its script, sh takes x as $0 and 'a b' as $1. The script exits with 0 only if
    // the quoted blank arrived inside a single argument.
    EXPECT_EQ(RunProcess("/bin/sh", "-c 'test \"$1\" = \"a b\"' x 'a b'", rpWait), 0);
}

TEST(RunProcessTest, StartsWithoutWaitingAndReportsWhatCannotStart) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    QElapsedTimer timer;
    timer.start();
    // Without rpWait the 0 means that the program was started; it is not the exit status of the
    // script.
    EXPECT_EQ(RunProcess("sh", QString("-c 'sleep 0.3; touch %1'").arg(marker), 0), 0);
    // The script sleeps 300 ms, so returning in under 250 ms shows that the call did not wait for
    // it.
    EXPECT_LT(timer.elapsed(), 250);
    // -1 stands both for a program that cannot be started and, on the next line, for arguments
    // that cannot be split.
    EXPECT_EQ(RunProcess("/no/such/program", "", rpWait), -1);
    EXPECT_EQ(RunProcess("sh", "'unbalanced", rpWait), -1);
    // Polls for at most 100 * 20 ms = 2 s. The wait also keeps the temporary directory in place
    // until the script has touched its file there; the directory is deleted when the test returns.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(QFile::exists(marker));
}

// Elevation counts as available exactly when pkexec is found. Only the case without it is run,
// because pkexec may ask somebody to authenticate; rpElevate must then still start the program and
// pass on its exit code.
TEST(RunProcessTest, ElevationNeedsPkexec) {
    EXPECT_EQ(IsUACEnabled(), !krv::FindProgram("pkexec").isEmpty());
    if (!IsUACEnabled()) { // without elevation available the program starts as it is
        EXPECT_EQ(RunProcess("sh", "-c 'exit 5'", rpWait | rpElevate), 5);
    }
}

TEST(FileVersion, ReadsTheNoteTheBuildWrote) {
    // Distinct starting values make a part that was never written show up in the joined version
    // string.
    std::uint16_t a = 11, b = 12, c = 13, d = 14;
    ASSERT_TRUE(GetFileVersion(QCoreApplication::applicationFilePath(), a, b, c, d));
    EXPECT_EQ(QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d), KRV_EXPECTED_VERSION);

    // Set to a known value again so that the last check can prove that three failed reads left it
    // alone: a system program, a text file and a path that does not exist.
    a = 11;
    EXPECT_FALSE(GetFileVersion("/bin/sh", a, b, c, d));
    EXPECT_FALSE(GetFileVersion(KRV_SOURCE_DIR "/CMakeLists.txt", a, b, c, d));
    EXPECT_FALSE(GetFileVersion("/no/such/file", a, b, c, d));
    EXPECT_EQ(a, 11);
}

// 99 assumes a machine with fewer outputs than that, and -1 lies below the first index. Both must
// be refused, whatever the size and depth asked for.
TEST(Display, MonitorWithoutAnOutputChangesNothing) {
    EXPECT_FALSE(SetDisplayMode(99, 1024, 768, 32));
    EXPECT_FALSE(SetDisplayMode(-1, 1024, 768, 32));
}

TEST(MessageBoxes, GoThroughTheObservableSeam) {
    std::vector<std::pair<TMessageBoxKind, QString>> seen;
    // The handler is process-wide and holds a reference to seen, so it must be removed before this
    // test returns.
    SetMessageBoxHandler([&](TMessageBoxKind kind, const QString& text) {
        seen.emplace_back(kind, text);
        // Only the confirming boxes pass this answer on to their caller; the other three discard
        // it.
        return text == "yes?";
    });
    EXPECT_TRUE(ConfirmBox("yes?"));
    EXPECT_FALSE(ConfirmBox("no?"));
    ErrorBox("bad");
    WarningBox("careful");
    InfoBox("told");
    // Restores the real boxes before the first ASSERT, which could leave the test early and keep a
    // handler that refers to a dead vector.
    SetMessageBoxHandler({});
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2], std::make_pair(TMessageBoxKind::Error, QString("bad")));
    EXPECT_EQ(seen[3], std::make_pair(TMessageBoxKind::Warning, QString("careful")));
    EXPECT_EQ(seen[4], std::make_pair(TMessageBoxKind::Info, QString("told")));
}

// Each kind is the box of its Windows flags: the icon and the buttons a user meets.
TEST(MessageBoxes, EachKindShowsItsIconAndButtons) {
    // ConfirmBox returns bool and so needs a lambda to fit the void pointer; the others fit
    // directly. The flags only label a failing case and equal the values of TMessageBoxKind, for
    // example 36 = 4 (Yes and No) + 32 (question).
    const struct {
        void (*show)(const QString&);
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        {[](const QString& t) { ConfirmBox(t); }, 36, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {ErrorBox, 16, QMessageBox::Critical, QMessageBox::Ok},
        {WarningBox, 48, QMessageBox::Warning, QMessageBox::Ok},
        {InfoBox, 64, QMessageBox::Information, QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Queued before the box opens, because show blocks in the box's own event loop; the
        // callback runs inside that loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            buttons = box->standardButtons();
            // Clicking a button ends the modal loop. Without it c.show would never return.
            box->buttons().constFirst()->click();
        });
        c.show(QStringLiteral("Bilgi"));
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttons);
    }
}

// The box lives only while ConfirmBox runs, so its title and text are copied out in the callback
// and compared afterwards.
TEST(MessageBoxes, RealBoxCarriesTheTitleAndTakesTheAnswer) {
    QString title, text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(ConfirmBox(QString::fromUtf8("Emin misiniz?")));
    EXPECT_EQ(title, "Tarvena");
    EXPECT_EQ(text, QString::fromUtf8("Emin misiniz?"));
}

// A question whose Yes the user must mean: Return and Escape both answer No; Yes takes a click.
TEST(MessageBoxes, TheDefaultNoQuestionAnswersNoToReturnAndEscape) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        bool defaultIsNo = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Checked apart from the answer, since Escape would give No whichever button is the
            // default.
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // Sent straight to the box, so the test does not depend on which window holds the
            // keyboard focus.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
        });
        EXPECT_FALSE(ConfirmBoxDefaultNo(QString::fromUtf8("Yeni sertifika?")));
        EXPECT_TRUE(defaultIsNo);
    }
    // The other half of the rule: a click on Yes must still be accepted as Yes.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(ConfirmBoxDefaultNo(QString::fromUtf8("Yeni sertifika?")));
}

// Last: once told to end, the application stays told.
TEST(RunProcessTest, WaitEndsEarlyWhenTheApplicationIsTerminating) {
    // This timer can fire only if RunProcess keeps handling events while it waits.
    QTimer::singleShot(150, [] { TerminateApplication(); });
    QElapsedTimer timer;
    timer.start();
    // The child still has most of its 5 s to sleep, so there is no exit code yet and kStillActive
    // is returned in its place.
    EXPECT_EQ(RunProcess("sleep", "5", rpWait | rpHidden), kStillActive);
    // Below the 5000 ms that the child sleeps, so a wait that ran to its end would fail here.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(ApplicationTerminated());
}

} // namespace
