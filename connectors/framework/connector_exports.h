// Declarations of every export of a connector library, with the function
// types of connector_abi.h, so that the definitions are checked against the
// types the host binds.
#pragma once

#include "connectors/framework/connector_abi.h"
#include "connectors/framework/host_ui_abi.h"

// Declares the library's exports by function type alone, without parameter lists, so a signature
// is changed where its type is defined and not here. Each definition must still write out its own
// parameters, since C++ lets a function type declare a function but not define one. A source file
// gets its definitions checked only if it includes this header.
QY_CONNECTOR_EXPORT FAllocDataReader AllocDataReader;
// The macro and the type apply to each name in the list, so an export whose signature differs
// needs a declaration of its own.
QY_CONNECTOR_EXPORT FReaderOnly AppendRecord, AutoConfigure, CancelFilter, ClearIndexes, Close,
    DeleteRecord, DeleteTable, EditKeys, Empty, First, FreeDataReader, Last, Next, Open, PostRecord,
    Prior;
QY_CONNECTOR_EXPORT FReaderText BrowseDatabaseLocation, Configure, GetDatabaseNames,
    GetDriverCapabilities, GetFieldDefs, GetTableDescriptions, GetTableFieldDefs, GetTableNames,
    SetDatabaseName, SetSql;
QY_CONNECTOR_EXPORT FReaderConstText SelectTable, SetConnectionParams, UnregisterDatabase;
QY_CONNECTOR_EXPORT FReaderBool GetActive, GetBof, GetEof, KeyExists;
QY_CONNECTOR_EXPORT FTextOnly GetConnectorCapabilities, GetErrorInfo;
QY_CONNECTOR_EXPORT FNoArgument Install;
QY_CONNECTOR_EXPORT FSetHostUI SetHostUI;
QY_CONNECTOR_EXPORT FLoginQuery LoginPossible, LoginRequired;
QY_CONNECTOR_EXPORT FCopyDatabase CopyDatabase;
QY_CONNECTOR_EXPORT FCreateTable CreateTable;
QY_CONNECTOR_EXPORT FFilter Filter;
QY_CONNECTOR_EXPORT FGetField GetField;
// Both exports share one type: a change to FIndexedText changes the two signatures together, and
// both definitions must follow.
QY_CONNECTOR_EXPORT FIndexedText GetJoinRichDef, GetTableFieldRichDef;
QY_CONNECTOR_EXPORT FGetRecordCount GetRecordCount;
QY_CONNECTOR_EXPORT FGetRecordID GetRecordID;
QY_CONNECTOR_EXPORT FGotoRecordID GotoRecordID;
QY_CONNECTOR_EXPORT FRegisterDatabase RegisterDatabase;
QY_CONNECTOR_EXPORT FSetField SetField;
QY_CONNECTOR_EXPORT FSetIndex SetIndex;
QY_CONNECTOR_EXPORT FSetParam SetParam;
QY_CONNECTOR_EXPORT FReadNativeBoolean ReadNativeBooleanField;
QY_CONNECTOR_EXPORT FReadNativeDateTime ReadNativeDateTimeField;
QY_CONNECTOR_EXPORT FReadNativeFloat ReadNativeFloatField;
QY_CONNECTOR_EXPORT FReadNativeInteger ReadNativeIntegerField;
QY_CONNECTOR_EXPORT FReadNativeString ReadNativeStringField;
QY_CONNECTOR_EXPORT FReadNativeRow ReadNativeRow;
QY_CONNECTOR_EXPORT FNextWithState NextWithState;
// Writing names its own type for each kind of value, apart from the reading ones, so a change in
// how a value is passed has to be considered in both groups.
QY_CONNECTOR_EXPORT FWriteNativeBoolean WriteNativeBooleanField;
QY_CONNECTOR_EXPORT FWriteNativeDateTime WriteNativeDateTimeField;
QY_CONNECTOR_EXPORT FWriteNativeFloat WriteNativeFloatField;
QY_CONNECTOR_EXPORT FWriteNativeInteger WriteNativeIntegerField;
QY_CONNECTOR_EXPORT FWriteNativeString WriteNativeStringField;
