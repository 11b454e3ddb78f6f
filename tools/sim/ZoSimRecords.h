// The payload records the simulated device keeps, described field by field so that one table
// serves the wire image, the state file (each record under its field names) and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

enum class ZoSimFieldKind { U32, S32, U8, S8, Text, Bytes };

struct ZoSimField {
  const char* name;
  size_t offset;
  size_t width;  // bytes
  ZoSimFieldKind kind;
};

struct ZoSimRecordType {
  const char* name;
  size_t size;
  std::vector<ZoSimField> fields;
};

// The records by name ("TimeNTPInfo", "MdParam", ...); nullptr for an unknown name.
const ZoSimRecordType* ZoSimRecord_Find(const std::string& name);
const std::vector<ZoSimRecordType>& ZoSimRecord_All();

// The record's fields as a JSON object: numbers, texts up to their first zero byte, reserved
// bytes in hex. `bytes` must hold type.size bytes.
nlohmann::json ZoSimRecord_ToJson(const ZoSimRecordType& type, const std::vector<uint8_t>& bytes);
// Overwrites the fields named in `object` (others keep their bytes); false when a value has the
// wrong type or a text does not fit its field with its zero byte.
bool ZoSimRecord_FromJson(const ZoSimRecordType& type, const nlohmann::json& object,
                          std::vector<uint8_t>* bytes);

// A text field as the device reads it: the bytes up to the first zero byte; false when the field
// holds no zero byte.
bool ZoSimText(const uint8_t* field, size_t width, std::string* out);
void ZoSimPutText(uint8_t* field, size_t width, const std::string& text);
