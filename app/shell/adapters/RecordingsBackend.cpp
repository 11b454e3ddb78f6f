/*
 * Translates between RecordingRow, the form callers use, and the database's LocalVideoItem and
 * named columns. Rows to insert or check go through toItem(), and rows read back go through
 * fromRow(). The index caches nothing, so each call asks the database again, and it keeps only a
 * reference to that database.
 */
#include "app/shell/adapters/RecordingsBackend.h"

#include "app/model/DataBase.h"
#include "app/model/LocalVideoItem.h"

namespace zo::shell {

using zo::app::RecordingRow;
using zo::model::rowBool;
using zo::model::rowInteger;
using zo::model::rowText;

namespace {

// The key is taken as stored, not rebuilt from day and start, so a row read here and passed to
// toItem() keeps it.
RecordingRow fromRow(const SqlRow& row) {
  RecordingRow r;
  r.uid = rowText(row, "dev_uid");
  r.day = rowText(row, "dateTime");
  r.startTime = rowText(row, "startTime");
  r.endTime = rowText(row, "endTime");
  r.dayAndStart = rowText(row, "dateAndStartTime");
  r.recordType = static_cast<int>(rowInteger(row, "videoRecordType"));
  r.fileType = rowText(row, "videoType");
  r.downloaded = rowBool(row, "isDownLoad");
  return r;
}

LocalVideoItem toItem(const RecordingRow& r) {
  LocalVideoItem item(r.uid, r.day, r.startTime, r.endTime, r.recordType, r.fileType, r.downloaded);
  // The item makes the key from the day and the start; a row may bring its own.
  if (!r.dayAndStart.empty()) item.dateAndStartTimeStr = r.dayAndStart;
  return item;
}

class DataBaseRecordingsIndex : public zo::app::RecordingsIndex {
 public:
  explicit DataBaseRecordingsIndex(DataBase& db) : db_(db) {}

  bool insert(const RecordingRow& row) override {
    return db_.insertIntoLocalVideosListWithAnlocalVideo(toItem(row));
  }

  // The result runs parallel to `rows`: entry i answers for rows[i].
  std::vector<bool> insertAll(const std::vector<RecordingRow>& rows) override {
    std::vector<bool> added;
    added.reserve(rows.size());
    // A row the database refuses is left out; the others are kept, unless the write of them all
    // fails, which keeps none.
    const bool kept = db_.runInTransaction([&] {
      for (const RecordingRow& row : rows) added.push_back(insert(row));
      return true;
    });
    // Overwrites answers already collected: {true, false, true} becomes three times false, since
    // the inserts did not last.
    if (!kept) added.assign(rows.size(), false);
    return added;
  }

  // Matches on the columns the item gives, where find() goes by device and key alone.
  bool contains(const RecordingRow& row) override {
    return db_.isExistObjectInLocalVideo_TableForTheCondition(toItem(row).columns());
  }

  std::optional<RecordingRow> find(const std::string& uid, const std::string& dayAndStart) override {
    // The key goes first and the device second, the reverse of find()'s own order; both are
    // strings, so a swap would still compile.
    SqlRows rows = db_.showOneLocalVideoWithTimeStr(dayAndStart, uid);
    if (rows.empty()) return std::nullopt;
    // If several rows share the key, the first one returned wins.
    return fromRow(rows.front());
  }

  std::vector<RecordingRow> rowsOf(const std::string& uid, const std::string& day, bool downloaded) override {
    std::vector<RecordingRow> out;
    // The kind is told here, as every read of the column tells it; the day's rows are few.
    for (const SqlRow& row : db_.showLocalVideosOfDeviceDay(uid, day)) {
      RecordingRow r = fromRow(row);
      if (r.downloaded == downloaded) out.push_back(std::move(r));
    }
    return out;
  }

  std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) override {
    std::vector<std::pair<std::string, std::string>> out;
    for (const SqlRow& row : db_.showAllLocalVideoKeys())
      if (rowBool(row, "isDownLoad") == downloaded)
        out.emplace_back(rowText(row, "dev_uid"), rowText(row, "dateAndStartTime"));
    return out;
  }

  // The download flag is part of the condition: with `downloaded` true it asks for isDownLoad 1,
  // so a row stored with 0 under the same key is not meant.
  bool remove(const std::string& uid, const std::string& dayAndStart, bool downloaded) override {
    return db_.deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(
        {{"dateAndStartTime", dayAndStart}, {"dev_uid", uid}, {"isDownLoad", int64_t(downloaded ? 1 : 0)}});
  }

 private:
  DataBase& db_;
};

}  // namespace

// The database is not owned and must outlive the returned index.
std::unique_ptr<zo::app::RecordingsIndex> makeRecordingsIndex(::DataBase& db) {
  return std::make_unique<DataBaseRecordingsIndex>(db);
}

}  // namespace zo::shell
