// What a connector library hands the companion library that shows its
// configuration form (<Name>FeedUi.so): a table of C operations on one of its
// readers. Nothing but C types crosses: every operation catches what the
// reader throws and answers a status, a message number and its detail;
// texts go out through a sink the companion gives, lists as lines separated
// by CR LF.
//
// The table starts with its own size, as the host's UI table does: a
// companion built against a shorter table uses the entries it knows, and
// refuses a table shorter than the first one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connectors/framework/host_ui_abi.h"

extern "C" {

// The outcome of one operation.
typedef struct QyOpResult {
  std::int32_t Status;   // 0 done, 1 a numbered message, 2 an unexpected failure
  std::int32_t Message;  // the message number (2 for an unexpected failure)
  char Detail[1024];     // the failure's detail, cut to fit
} QyOpResult;

// Receives one text answered by an operation.
typedef void FQyTextSink(void* sinkData, const char* text);

typedef struct QyReaderOps {
  std::uint32_t Size;  // sizeof the table as the connector built it
  void* Reader;        // handed back to every operation
  // The catalogued databases, one a line.
  void (*GetDatabaseNames)(void* reader, FQyTextSink* sink, void* sinkData, QyOpResult* result);
  // Selects (and connects to) a database; `creating` accepts a name not yet catalogued.
  void (*SelectDatabase)(void* reader, const char* name, std::uint8_t creating, QyOpResult* result);
  // A named value of the reader: "Preferences" and "Capabilities" (lines),
  // "Location", "DriverName", "FileBased", "Connector", "Description",
  // "DefaultExtension", "DropDefaultExtensions", "DropTableOwner",
  // "UseStoredCapabilities" ("0" or "1" for flags). An unknown name is message 2.
  void (*GetValue)(void* reader, const char* name, FQyTextSink* sink, void* sinkData,
                   QyOpResult* result);
  // Sets one of the values GetValue answers (all but "DriverName",
  // "FileBased", "Connector" and "Description").
  void (*SetValue)(void* reader, const char* name, const char* value, QyOpResult* result);
  // Writes the reader's preferences under the database's key.
  void (*SavePreferences)(void* reader, const char* database, QyOpResult* result);
  // Loads the driver capabilities when the reader has none yet.
  void (*LoadCapabilities)(void* reader, QyOpResult* result);
  void (*SaveCapabilities)(void* reader, QyOpResult* result);
  // Catalogues a database at a location (no login).
  void (*RegisterDatabase)(void* reader, const char* name, const char* location,
                           QyOpResult* result);
  void (*UnregisterDatabase)(void* reader, const char* name, QyOpResult* result);
  // The stored login of a database: the user, CR LF, the password.
  void (*ReadLogin)(void* reader, const char* database, FQyTextSink* sink, void* sinkData,
                    QyOpResult* result);
  // Stores the login: "Login" keeps the user and a comma, the password goes
  // to the user's login file. An empty user removes both.
  void (*StoreLogin)(void* reader, const char* database, const char* user, const char* password,
                     QyOpResult* result);
  // Lets the user choose a location; the sink gets it, nothing when cancelled.
  void (*BrowseLocation)(void* reader, FQyTextSink* sink, void* sinkData, QyOpResult* result);
  // The text of a number in the host's language.
  void (*Text)(std::int32_t number, FQyTextSink* sink, void* sinkData);
  // Added after the first table: an operation of the connector's own kind
  // of reader, named by `verb` (the file connectors' settings, table
  // analysis and field definitions); its answer goes to the sink. A verb
  // the reader does not know is message 2.
  void (*Perform)(void* reader, const char* verb, const char* argument, FQyTextSink* sink,
                  void* sinkData, QyOpResult* result);
} QyReaderOps;

// The size of the first table: the least a companion accepts.
#define QY_READER_OPS_FIRST_SIZE (offsetof(QyReaderOps, Perform))
// The size of a table that has Perform.
#define QY_READER_OPS_PERFORM_SIZE (offsetof(QyReaderOps, Perform) + sizeof(void*))

// The companion's export "ShowConfigurationForm": shows the form on the
// reader for `database` (the host's choice, may be empty), its boxes going
// through `ui`. Answers 0 and the saved databases' names through the sink,
// or a message number (2 for a table it cannot use).
typedef std::int32_t FQyShowConfigurationForm(const QyReaderOps* ops, const QyHostUI* ui,
                                              const char* database, FQyTextSink* sink,
                                              void* sinkData);

}  // extern "C"
