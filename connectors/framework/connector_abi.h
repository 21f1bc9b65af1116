// The flat interface between the host and a data connector library.
//
// Every export is a C function bound by name. A status is an unsigned 16-bit
// number: 0 for success, else the number of one of the system's messages, the
// library keeping the text of its last failure for GetErrorInfo. Texts cross as
// NUL-terminated 8-bit strings in buffers the caller owns; lists are lines
// separated by CR LF; typed values travel through pointers.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One reader of the library, opaque to the host.
typedef void* ReaderHandle;
typedef std::uint16_t QyStatus;

// Buffer sizes the host allocates (terminating zero included).
#define QY_CAPABILITY_BUFFER_SIZE 1025
#define QY_TEXT_BUFFER_SIZE 65515
#define QY_NAME_BUFFER_SIZE 256
// Bytes of a float in a native row (FReadNativeRow).
#define QY_NATIVE_FLOAT_SIZE sizeof(long double)

// Function types of the exports, one per entry point. `Native string` values
// are length-prefixed: the first byte is the length (0 to 255), then the bytes.
typedef QyStatus FAllocDataReader(ReaderHandle* handle);
typedef QyStatus FReaderOnly(ReaderHandle reader);
typedef QyStatus FReaderText(ReaderHandle reader, char* text);
typedef QyStatus FReaderConstText(ReaderHandle reader, const char* text);
typedef QyStatus FReaderBool(ReaderHandle reader, std::uint8_t* value);
typedef QyStatus FTextOnly(char* text);
typedef QyStatus FNoArgument(void);
typedef std::uint8_t FLoginQuery(const char* databaseName);
typedef QyStatus FCopyDatabase(const char* databaseName, const char* destination);
typedef QyStatus FCreateTable(ReaderHandle reader, char* tableName, const char* fieldDefs,
                              std::uint8_t keyCount);
typedef QyStatus FFilter(ReaderHandle reader, const char* fields, const char* conditions);
typedef QyStatus FGetField(ReaderHandle reader, std::uint16_t field, char* text);
typedef QyStatus FIndexedText(ReaderHandle reader, std::int32_t index, char* text);
typedef QyStatus FGetRecordCount(ReaderHandle reader, std::int32_t maximum, std::int32_t* count);
typedef QyStatus FGetRecordID(ReaderHandle reader, std::int32_t* id);
typedef QyStatus FGotoRecordID(ReaderHandle reader, std::int32_t id);
typedef QyStatus FRegisterDatabase(ReaderHandle reader, const char* name, const char* location,
                                   const char* user, const char* password);
typedef QyStatus FSetField(ReaderHandle reader, std::uint16_t field, const char* value);
typedef QyStatus FSetIndex(ReaderHandle reader, const char* keyFields, std::uint8_t flag);
typedef QyStatus FSetParam(ReaderHandle reader, std::uint16_t index, std::uint8_t dataType,
                           const char* value);
typedef QyStatus FReadNativeBoolean(ReaderHandle reader, std::uint16_t field, std::uint8_t* value);
typedef QyStatus FReadNativeDateTime(ReaderHandle reader, std::uint16_t field, double* value);
typedef QyStatus FReadNativeFloat(ReaderHandle reader, std::uint16_t field, long double* value);
typedef QyStatus FReadNativeInteger(ReaderHandle reader, std::uint16_t field, std::int32_t* value);
typedef QyStatus FReadNativeString(ReaderHandle reader, std::uint16_t field, unsigned char* value,
                                   std::int32_t maximum);
// Optional: Next, then the reader's state as GetActive and GetEof would
// answer it at once: bit 0 active, bit 1 at the end (asked only of an
// active reader, else 0). A host that does not
// find the export moves with Next and asks.
typedef QyStatus FNextWithState(ReaderHandle reader, std::uint8_t* state);
// Optional: the current row's native values of `count` fields in one call.
// Field fields[i] is read as type types[i] (dtString to dtBoolean) exactly as
// ReadNative<Type>Field reads it, and written at the end of what `values`
// holds so far: a string as its length byte and bytes (cut at 255 bytes), an
// integer as 4 bytes, a float as a long double (QY_NATIVE_FLOAT_SIZE bytes,
// the bytes past its value zero: an x86 extended value's ten, then six zeros),
// a date-time as a double (8 bytes), a boolean as 1 byte (0 or 1), each in
// the machine's order with no alignment. `size` is the room of `values`; a
// value that does not fit is a failure (2). A host that does not find the
// export reads field by field.
typedef QyStatus FReadNativeRow(ReaderHandle reader, const std::uint16_t* fields,
                                const std::uint8_t* types, std::uint16_t count,
                                unsigned char* values, std::int32_t size);
typedef QyStatus FWriteNativeBoolean(ReaderHandle reader, std::uint16_t field,
                                     const std::uint8_t* value);
typedef QyStatus FWriteNativeDateTime(ReaderHandle reader, std::uint16_t field,
                                      const double* value);
typedef QyStatus FWriteNativeFloat(ReaderHandle reader, std::uint16_t field,
                                   const long double* value);
typedef QyStatus FWriteNativeInteger(ReaderHandle reader, std::uint16_t field,
                                     const std::int32_t* value);
typedef QyStatus FWriteNativeString(ReaderHandle reader, std::uint16_t field,
                                    const unsigned char* value, std::int32_t maximum);

}  // extern "C"

// Marks a function as one of the library's exports.
#define QY_CONNECTOR_EXPORT extern "C" __attribute__((visibility("default")))
