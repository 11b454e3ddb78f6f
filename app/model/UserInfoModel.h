// One application user (a row of tab_Users). `password` holds what the row holds: a salted hash
// for users stored by this version, the plain text for rows written by older versions.
#pragma once

#include <memory>
#include <string>

#include "app/model/SqliteTool.h"

class UserInfoModel {
 public:
  UserInfoModel(std::string userName, std::string password, std::string rootStr, long oneNumber);
  UserInfoModel(std::string userName, std::string password, std::string rootStr)
      : UserInfoModel(std::move(userName), std::move(password), std::move(rootStr), 0) {}
  static std::shared_ptr<UserInfoModel> initWithNSDictionary(const SqlRow& row);
  static const SqlKeyTypes& keyTypes();

  std::string userName;
  std::string password;
  std::string rootStr;
  std::string oneNum;
};
