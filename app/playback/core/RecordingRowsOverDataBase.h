// The recordings index over the application database's tab_LocalVideos, for the tools and the
// tests of the local search. DataBase serialises its own calls, so the search may run on a worker.
#pragma once

#include "app/model/DataBase.h"
#include "app/playback/core/LocalSearch.h"

namespace zo::playback {

class RecordingRowsOverDataBase : public RecordingRows {
 public:
  explicit RecordingRowsOverDataBase(DataBase& db) : db_(db) {}

  std::vector<std::shared_ptr<LocalVideoItem>> allRows() override {
    std::vector<std::shared_ptr<LocalVideoItem>> items;
    for (const SqlRow& row : db_.showAllLocalVideoItemModel())
      items.push_back(LocalVideoItem::initWithDict(row));
    return items;
  }
  bool deleteRows(const std::string& key, const std::string& uid, bool isDownLoad) override {
    return db_.deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(
        {{"dateAndStartTime", key}, {"dev_uid", uid}, {"isDownLoad", int64_t(isDownLoad ? 1 : 0)}});
  }

 private:
  DataBase& db_;
};

}  // namespace zo::playback
