/*
 * Follows a print job through the component, from its name to the print request. RequestJob asks
 * the server, which makes the file and replies with a name such as PRN.L00; AppendJobText adds to
 * that file; SubmitJob makes extra copies and asks for printing. OpenReceiptJob, WriteLn and
 * CloseReceiptJob run these steps on the job held in JobName. Other tests cover what is refused,
 * such as odd replies and links in place of files, and then the pending line, wrapping, preview
 * events and the capture file.
 */
#include "core/base/Exceptions.h"
#include "support/TestFiles.h"
#include "support/TestPrint.h"
#include "support/TestText.h"
#include "support/till/PrintTestSupport.h"
#include "till/foundation/KavStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <optional>
#include <gtest/gtest.h>

using namespace norvik;
using namespace norvik::test;

namespace {

using Jobs = PrintJobTest;

TEST_F(Jobs, CopiesGoFirstEachWithItsOwnJob)
{
    printer->OpenReceiptJob();
    ASSERT_EQ(printer->JobName, QByteArray("PRN.L00"));
    printer->Printing = true;
    printer->WriteLn("Receipt");
    printer->CloseReceiptJob(3);
    EXPECT_TRUE(printer->JobName.isEmpty());
    // PRN.L00 is requested on opening, then PRN.L01 and PRN.L02 are requested and printed in turn.
    // PRN.L00 goes last, once both copies have been taken from it.
    EXPECT_EQ(requestLines(6), QStringList({"PRINT|REQUEST|PRN", "PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L01",
                                           "PRINT|REQUEST|PRN", "PRINT|PRINT|PRN.L02",
                                           "PRINT|PRINT|PRN.L00"}));
    const QByteArray expected = "\xA6HReceipt\r\n";
    for (const char *name : {"PRN.L00", "PRN.L01", "PRN.L02"})
        EXPECT_EQ(jobBytes(name), expected) << name;
}

TEST_F(Jobs, RefusedCopyRequestSkipsThatCopy)
{
    // The index counts from zero: request 0 still gives PRN.L00 and the refusal hits the first
    // extra copy.
    refusedRequests = {1};
    printer->OpenReceiptJob();
    printer->Printing = true;
    printer->WriteLn("R");
    EXPECT_TRUE(printer->SubmitJob("PRN", printer->JobName, 3));
    // The original counts as copy 1. Copy 2 is refused and gets no print request; copy 3 receives
    // PRN.L01, as the refused request used up no number. SubmitJob still returns true.
    EXPECT_EQ(requestLines(5), QStringList({"PRINT|REQUEST|PRN", "PRINT|REQUEST|PRN", "PRINT|REQUEST|PRN",
                                           "PRINT|PRINT|PRN.L01", "PRINT|PRINT|PRN.L00"}));
    EXPECT_EQ(printFiles(), QStringList({"PRN.L00", "PRN.L01"}));
    EXPECT_TRUE(logged.join('\n').contains("Copy 2 of print job PRN.L00 skipped"));
}

struct EmptyCase {
    const char *name;
    QList<QByteArray> lines;
    int copies;
    bool submitted;
};

class EmptyJobs : public PrintJobTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyJobs, HeadOnlyJobIsDeleted)
{
    const EmptyCase &c = GetParam();
    printer->OpenReceiptJob();
    printer->Printing = c.copies > 0;
    for (const QByteArray &l : c.lines)
        printer->WriteLn(l);
    printer->CloseReceiptJob(c.copies);
    // A job that holds just its head is deleted without a print request, while a single empty line
    // is enough to keep it.
    EXPECT_EQ(requestLines(c.submitted ? 2 : 1).contains("PRINT|PRINT|PRN.L00"), c.submitted);
    EXPECT_EQ(printFiles().contains("PRN.L00"), c.submitted);
    if (c.submitted) {
        // Two bytes of head plus CR LF for each line, here 2 + 2 * 1 = 4. The sum holds for empty
        // lines only, so a submitted row with text would need another one.
        EXPECT_EQ(jobBytes("PRN.L00").size(), 2 + 2 * c.lines.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Print, EmptyJobs,
                         testing::Values(EmptyCase{"nothing_written", {}, 1, false},
                                         EmptyCase{"one_empty_line", {""}, 1, true},
                                         EmptyCase{"copies_zero", {"text"}, 0, false}),
                         [](const auto &p) { return std::string(p.param.name); });

struct ReplyCase {
    const char *name;
    QByteArray reply;
};

class BadReplies : public PrintJobTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(BadReplies, GiveNoJob)
{
    replyName = GetParam().reply;
    printer->OpenReceiptJob();
    EXPECT_TRUE(printer->JobName.isEmpty());
    // There is no job from here on: writing and closing must pass quietly, without another request
    // or log entry.
    printer->Printing = true;
    printer->WriteLn("x");
    printer->CloseReceiptJob(1);
    EXPECT_EQ(requestLines(1), QStringList({"PRINT|REQUEST|PRN"}));
    EXPECT_TRUE(printFiles().isEmpty());
    // This is where the reply ../x would lead if it were used as a file name.
    EXPECT_FALSE(QFile::exists(data + "/x"));
    EXPECT_EQ(logged.size(), 1);
}

// For PRN a usable reply is PRN.L and two digits; the rows break the folder, the printer name or
// the digits.
INSTANTIATE_TEST_SUITE_P(Print, BadReplies,
                         testing::Values(ReplyCase{"path", "../x"}, ReplyCase{"other_printer", "OTHER.L01"},
                                         ReplyCase{"one_digit", "PRN.L1"}, ReplyCase{"no_number", "PRN.L"}),
                         [](const auto &p) { return std::string(p.param.name); });

// The reply's own spelling names the file; the printer's name is matched whatever its case.
TEST_F(Jobs, ReplySpellingIsTheFileName)
{
    EXPECT_EQ(printer->RequestJob("prn"), QByteArray("PRN.L00"));
    EXPECT_TRUE(printer->AppendJobText("PRN.L00", "a"));
    EXPECT_EQ(jobBytes("PRN.L00"), QByteArray("\xA6Ha"));
}

TEST_F(Jobs, NamesThatAreNoJobsTouchNothing)
{
    EXPECT_TRUE(printer->RequestJob("A/B").isEmpty());
    EXPECT_TRUE(printer->RequestJob("TOOLONGNAME").isEmpty());
    EXPECT_TRUE(printer->RequestJob("").isEmpty());
    // Placed where ../keep.L01 would lead, so an append or delete that followed that name would
    // show up in its bytes.
    writeFile(data + "/keep.L01", "k");
    for (const QByteArray &name : {QByteArray("../keep.L01"), QByteArray("PRN.L1"), QByteArray("PRN.L001"),
                                  QByteArray(""), QByteArray("/etc/x.L01"), QByteArray("A B.L01")}) {
        EXPECT_FALSE(printer->AppendJobText(name, "x")) << name.constData();
        EXPECT_FALSE(printer->SubmitJob("PRN", name, 1)) << name.constData();
        printer->DeleteJobFile(name);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(printFiles().isEmpty());
    EXPECT_EQ(readFile(data + "/keep.L01"), QByteArray("k"));
    // A missing job is made neither by a submit nor by an append: the server makes every job.
    EXPECT_FALSE(printer->SubmitJob("PRN", "PRN.L07", 1));
    // Submitting a missing job reports false, but appending to one raises, so the caller learns
    // that the text was not stored.
    EXPECT_THROW(printer->AppendJobText("PRN.L07", "x"), EInOutError);
    EXPECT_FALSE(QFile::exists(printPath() + "PRN.L07"));
}

// What a share user may put at a job's name between the server's making it and the till's append:
// the append names the file and fails at once; a link's target keeps its bytes.
class PlantedJobs : public PrintJobTest, public testing::WithParamInterface<Planted> {};

TEST_P(PlantedJobs, AppendRefusesWhatIsNoRegularFile)
{
    const QByteArray name = printer->RequestJob("PRN");
    ASSERT_FALSE(name.isEmpty());
    const QString path = printPath() + QString::fromLatin1(name);
    const QString outside = data + "/outside.txt";
    // The real job gives way to a planted object under the same valid name, so the refusal must
    // come from the kind of file and not from the name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(plant(GetParam(), path, outside));
    for (const bool batch : {false, true}) {
        try {
            // The batch lives until the end of the try block, so the second round appends inside
            // it and must refuse just as a single append does.
            std::optional<TPosPrinter::AppendBatch> b;
            if (batch)
                b.emplace(*printer);
            // For the pipe, failing at once matters: opening one for writing normally waits for a
            // reader, which would leave the till hanging.
            printer->AppendJobText(name, "receipt");
            ADD_FAILURE() << "appended through " << plantedName(GetParam()) << (batch ? " in a batch" : "");
        } catch (const EInOutError &e) {
            EXPECT_NE(std::string(e.what()).find(QFile::encodeName(path).toStdString()), std::string::npos)
                << e.what();
        }
    }
    EXPECT_TRUE(plantedIntact(GetParam(), path, outside));
    // The capture file refuses the same things.
    printer->Capture = true;
    printer->CaptureFile = path;
    EXPECT_THROW(printer->Write("x"), EInOutError);
    EXPECT_TRUE(plantedIntact(GetParam(), path, outside));
}

// A link planted at the print folder itself: the job is not appended through it.
TEST_F(Jobs, AppendRefusesALinkedPrintFolder)
{
    const QByteArray name = printer->RequestJob("PRN");
    ASSERT_FALSE(name.isEmpty());
    QString folder = printPath();
    // The slash has to go because the path becomes the name of a link.
    if (folder.endsWith('/'))
        folder.chop(1);
    const QString elsewhere = data + "/elsewhere";
    // The job inside the moved folder is still a regular file, so a check of the file alone would
    // let the append through.
    ASSERT_TRUE(QDir().rename(folder, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    const QByteArray before = readFile(elsewhere + "/" + QString::fromLatin1(name));
    EXPECT_THROW(printer->AppendJobText(name, "receipt"), EInOutError);
    EXPECT_EQ(readFile(elsewhere + "/" + QString::fromLatin1(name)), before);
}

INSTANTIATE_TEST_SUITE_P(Job, PlantedJobs, testing::Values(Planted::Link, Planted::Fifo, Planted::Folder),
                         [](const auto &p) { return std::string(plantedName(p.param)); });

TEST_F(Jobs, WriteKeepsThePendingLineForThePreview)
{
    printer->Preview = true;
    // The preview takes whole lines, so a part waits in PendingLine until WriteLn completes it and
    // empties the field.
    printer->Write("Total ");
    EXPECT_EQ(printer->PendingLine, QByteArray("Total "));
    EXPECT_TRUE(preview.Lines.isEmpty());
    printer->WriteLn("12.00");
    EXPECT_EQ(preview.Lines, QList<QByteArray>({"Total 12.00"}));
    EXPECT_TRUE(printer->PendingLine.isEmpty());
}

struct WrapCase {
    const char *name;
    QByteArray text;
    QList<QByteArray> lines;
    QByteArray rest;
};

class Wrap : public PrintJobTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(Wrap, Lines)
{
    printer->Preview = true;
    // No row expects this value, so a rest that WrapLine leaves unassigned is noticed.
    QByteArray rest = "unset";
    printer->WrapLine(GetParam().text, 30, rest, 34);
    EXPECT_EQ(preview.Lines, GetParam().lines);
    EXPECT_EQ(rest, GetParam().rest);
}

// Finished lines are printed, and the remainder is handed back in rest, even when it is the entire
// text as in the short row. A text without a blank is printed whole, all 40 letters. The hot milk
// row breaks after 31 characters, since adding milk would make 36, beyond the 34 passed in; the
// blank at the break is dropped.
INSTANTIATE_TEST_SUITE_P(
    Print, Wrap,
    testing::Values(WrapCase{"no_blank", QByteArray(40, 'A'), {QByteArray(40, 'A')}, ""},
                    WrapCase{"short", "Flat white", {}, "Flat white"},
                    WrapCase{"break_before_limit", "Large flat white with extra hot milk and honey",
                             {"Large flat white with extra hot"}, "milk and honey"},
                    WrapCase{"two_breaks", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb cc",
                             {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}, "cc"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(Jobs, UnassignedPreviewEventsAreAssertionFailures)
{
    // This printer has none of the fixture's preview handlers. With Preview on, a missing handler
    // raises instead of losing the line, while PrintValidation must return normally without one.
    TPosPrinter bare(*foundation, *sale);
    bare.Preview = true;
    EXPECT_THROW(bare.WriteLn("x"), AssertionFailure);
    EXPECT_THROW(bare.ShowPreview(), AssertionFailure);
    EXPECT_THROW(bare.HidePreview(), AssertionFailure);
    bare.PrintValidation();
}

TEST_F(Jobs, CaptureFileErrorsRaise)
{
    printer->Capture = true;
    // The folder does not exist and is not created for the capture, so the write raises.
    printer->CaptureFile = data + "/missing/INVOICE.TXI";
    EXPECT_THROW(printer->Write("x"), EInOutError);
}

} // namespace

int main(int argc, char **argv)
{
    // The tests here make no widgets, so a QCoreApplication is enough.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
