/*
 * Exercises SqlFileDatabase against a real file in a temporary directory, with DatabaseRecord for
 * writing rows and RecordSet for reading them. The fixture creates a fresh file and table t before
 * each test, and Insert writes one row, commits and returns its id, so ids start from 1 in every
 * test. The tests read rows back by name and index, edit a row in place, check that failed
 * statements give no record set and report their own reason, and check Connect and
 * CreateDatabaseFile on missing, foreign and fresh files.
 */
#include "DatabaseRecord.h"
#include "NilObjectException.h"
#include "QtPrinters.h"
#include "RecordSet.h"
#include "SqlFileDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

struct DatabaseTest : ::testing::Test {
    // Declared before db, so db is destroyed first and its connection closes before the temporary
    // directory is removed.
    QTemporaryDir dir;
    SqlFileDatabase db;
    void SetUp() override {
        db.DatabaseFile = dir.filePath(QStringLiteral("DataFile"));
        ASSERT_TRUE(db.CreateDatabaseFile());
        // Declaring rowid as integer primary key makes it SQLite's row id, so the first insert
        // into the fresh table gets 1 and the next 2.
        ASSERT_TRUE(db.SQLExecute(QStringLiteral("create table t (rowid integer primary key, name varchar, "
                                                 "d timestamp, pic binary)")));
    }
    // Uses EXPECT_TRUE because GoogleTest's fatal assertions only compile in functions returning
    // void.
    int Insert(const QString& name, const QByteArray& pic = {}) {
        DatabaseRecord r;
        r.Column(QStringLiteral("name"), name);
        r.DateColumn(QStringLiteral("d"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
        r.BlobColumn(QStringLiteral("pic"), pic);
        EXPECT_TRUE(db.InsertRecord(QStringLiteral("t"), r));
        db.Commit();
        return db.LastRowID();
    }
};

TEST_F(DatabaseTest, InsertedRowsReadBackWithTheirIdsTextDatesAndBlobs) {
    // The length 7 is passed so the bytes after the embedded NUL are kept, and the read-back
    // covers a NUL inside a blob.
    QByteArray blob("\x89PNG\0\x01\xff", 7);
    // Quotes, a semicolon and a comment marker must come back unchanged and leave the table in
    // place for the second insert.
    const int first = Insert(QStringLiteral("Zoë \"O'Brien\"; drop table t; --"), blob);
    const int second = Insert(QStringLiteral("second"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    auto rs = db.SQLSelect(QStringLiteral("select name, d, pic from t where rowid = 1"));
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->Eof());
    // Upper-case NAME still finds column name, so field lookup ignores case.
    EXPECT_EQ(rs->Field(QStringLiteral("NAME")).StringValue(), QStringLiteral("Zoë \"O'Brien\"; drop table t; --"));
    EXPECT_EQ(rs->Field(QStringLiteral("d")).DateValue(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(rs->Field(QStringLiteral("pic")).BlobValue(), blob);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // Past the last row, reading a value raises NilObjectException rather than yielding empty
    // text.
    EXPECT_THROW(rs->Field(QStringLiteral("name")).StringValue(), NilObjectException);
}

TEST_F(DatabaseTest, EditAndUpdateWriteTheCurrentRowBack) {
    Insert(QStringLiteral("a"));
    Insert(QStringLiteral("b"));
    auto rs = db.SQLSelect(QStringLiteral("select name, pic from t where rowid = 2"));
    ASSERT_TRUE(rs);
    rs->Edit();
    rs->Field(QStringLiteral("name")).SetStringValue(QStringLiteral("renamed"));
    rs->Field(QStringLiteral("pic")).SetBlobValue(QByteArray("\0\1\2", 3));
    EXPECT_TRUE(rs->Update());
    db.Commit();

    // Ordered by rowid, so the first row is the untouched "a" and the second the one Update
    // rewrote.
    auto check = db.SQLSelect(QStringLiteral("select name, pic from t order by rowid"));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->Field(QStringLiteral("name")).StringValue(), QStringLiteral("a"));
    check->MoveNext();
    EXPECT_EQ(check->Field(QStringLiteral("name")).StringValue(), QStringLiteral("renamed"));
    EXPECT_EQ(check->Field(QStringLiteral("pic")).BlobValue(), QByteArray("\0\1\2", 3));
}

TEST_F(DatabaseTest, FailedSelectGivesNoRecordSetAndUnknownFieldsRaise) {
    EXPECT_FALSE(db.SQLSelect(QStringLiteral("select * from missing_table")));
    EXPECT_TRUE(db.Error());
    Insert(QStringLiteral("a"));
    auto rs = db.SQLSelect(QStringLiteral("select name from t"));
    ASSERT_TRUE(rs);
    // An unknown name raises at Field itself, before any value is read.
    EXPECT_THROW(rs->Field(QStringLiteral("nope")), NilObjectException);
}

// A failure of a system call is told in the system's words; a later refusal that no system call
// made (a lock) in SQLite's own, not in the words of that earlier failure.
TEST_F(DatabaseTest, AFailuresReasonIsItsOwnNotAnEarlierSystemErrors) {
    // The attached file's folder does not exist, so opening it fails in the system and the reason
    // is the system's text.
    EXPECT_FALSE(db.SQLExecute(QStringLiteral("attach '") + dir.filePath(QStringLiteral("missing/other")) +
                               QStringLiteral("' as other")));
    EXPECT_EQ(db.FailureReason(), QStringLiteral("No such file or directory"));

    // A 10 ms wait on locks makes the select below fail quickly.
    sqlite3_busy_timeout(db.Handle(), 10);
    SqlFileDatabase holder;
    holder.DatabaseFile = db.DatabaseFile;
    // A second connection holds an exclusive lock, so db cannot read until the ROLLBACK.
    ASSERT_TRUE(holder.Connect() && holder.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_FALSE(db.SQLSelect(QStringLiteral("select name from t")));
    EXPECT_TRUE(db.Busy());
    EXPECT_EQ(db.FailureReason(), QStringLiteral("database is locked"));
    holder.SQLExecute(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(db.SQLSelect(QStringLiteral("select name from t")));
}

TEST_F(DatabaseTest, RowIdsSurviveVacuum) {
    Insert(QStringLiteral("a"));
    Insert(QStringLiteral("b"));
    Insert(QStringLiteral("c"));
    db.SQLExecute(QStringLiteral("delete from t where rowid = 2"));
    // Row 2 is gone; because rowid is declared integer primary key, vacuum keeps the remaining ids
    // 1 and 3.
    db.SQLExecute(QStringLiteral("Vacuum"));
    auto rs = db.SQLSelect(QStringLiteral("select rowid from t order by rowid"));
    ASSERT_TRUE(rs);
    // IdxField counts from 1: the query has one column and IdxField(1) reads it.
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 1);
    rs->MoveNext();
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 3);
}

TEST(DatabaseFileTest, ConnectRefusesMissingFilesAndFilesThatAreNoDatabase) {
    QTemporaryDir dir;
    SqlFileDatabase db;
    db.DatabaseFile = dir.filePath(QStringLiteral("DataFile"));
    // Connect on a path with no file fails rather than creating one.
    EXPECT_FALSE(db.Connect());

    QFile f(db.DatabaseFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 23 bytes repeated 180 times give 4140 bytes that are no database, so Connect must refuse
    // them.
    const QByteArray text = QByteArray("this is not a database\n").repeated(180);
    f.write(text);
    f.close();
    EXPECT_FALSE(db.Connect());
    EXPECT_FALSE(db.CreateDatabaseFile()); // never overwrites an existing file
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

TEST(DatabaseFileTest, CreateThenConnectAgain) {
    QTemporaryDir dir;
    {
        SqlFileDatabase db;
        db.DatabaseFile = dir.filePath(QStringLiteral("DataFile"));
        ASSERT_TRUE(db.CreateDatabaseFile());
        db.SQLExecute(QStringLiteral("create table x (a)"));
    }
    SqlFileDatabase again;
    again.DatabaseFile = dir.filePath(QStringLiteral("DataFile"));
    EXPECT_TRUE(again.Connect());
    EXPECT_TRUE(again.SQLSelect(QStringLiteral("select a from x")));
}

TEST(DatabaseFileTest, CreateFailsInAFolderThatDoesNotExist) {
    QTemporaryDir dir;
    SqlFileDatabase db;
    db.DatabaseFile = dir.filePath(QStringLiteral("missing/DataFile"));
    // CreateDatabaseFile does not create missing parent folders.
    EXPECT_FALSE(db.CreateDatabaseFile());
}

} // namespace
