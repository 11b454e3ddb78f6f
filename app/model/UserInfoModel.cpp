/*
 * Builds a user from a database row and names the columns such a row is read with; the number is
 * read as an integer but kept as decimal text.
 */
#include "app/model/UserInfoModel.h"

using namespace zo::model;

UserInfoModel::UserInfoModel(std::string name, std::string pass, std::string root, long oneNumber)
    : userName(std::move(name)),
      password(std::move(pass)),
      rootStr(std::move(root)),
      oneNum(std::to_string(oneNumber)) {}

std::shared_ptr<UserInfoModel> UserInfoModel::initWithNSDictionary(const SqlRow& row) {
  return std::make_shared<UserInfoModel>(rowText(row, "userName"), rowText(row, "password"),
                                         rowText(row, "rootStr"),
                                         static_cast<long>(rowInteger(row, "oneNum")));
}

// These names must match the keys initWithNSDictionary looks up.
const SqlKeyTypes& UserInfoModel::keyTypes() {
  static const SqlKeyTypes types = {
      {"userName", "TEXT"}, {"password", "TEXT"}, {"rootStr", "TEXT"}, {"oneNum", "INTEGER"}};
  return types;
}
