// The C interface of the flat library (Quillcore41s.so, Quillcore41c.so):
// every export takes and returns 32-bit values (handles, integers, pointers
// to NUL-ended UTF-8 texts and to callbacks). Status exports return 0, or -1
// with the failure's text kept for QyGetErrorMsg. The library's own files
// include this header so that each definition is checked against it; a
// calling program declares its own prototypes.
#pragma once

#include <cstdint>

// Declares a flat C surface over an object model: a component handle leads to look-ups that give
// handles of blocks, fields and parameters, and those handles go into the property, structure and
// run calls. Texts come back through a caller's buffer, numbers and handles as the return value. C
// linkage leaves parameter types out of the symbol name, so a program built on an older prototype
// still links after a parameter list changes here and then passes the wrong arguments. The
// visibility attribute keeps these names exported even when the library is built with hidden
// symbols by default.
#define QY_FLAT_EXPORT extern "C" __attribute__((visibility("default")))

using QyHandle = std::int32_t;
using QyText = const char*;
using QyBuffer = char*;
// An event callback; its arguments after the component handle depend on the event.
using QyCallback = void (*)();

// Frame and life cycle.
QY_FLAT_EXPORT std::int32_t QyCreate();
// QyHandle is an alias of a plain 32-bit integer, so the compiler accepts a block handle, an index
// or a count where a component handle is wanted. Check the kind of handle by hand when editing a
// call.
QY_FLAT_EXPORT std::int32_t QyFree(QyHandle component);
// No component is named, so the kept text cannot be chosen by component. Like the other buffer
// exports this one receives no length, so the caller has to provide room for the whole text and
// its closing NUL.
QY_FLAT_EXPORT std::int32_t QyGetErrorMsg(QyBuffer buffer);
// Takes no component handle, so the option cannot be aimed at one component.
QY_FLAT_EXPORT std::int32_t QyConfigure(std::int32_t option, std::int32_t value);
QY_FLAT_EXPORT std::int32_t QyItemCount(QyText list);
// The whole list is passed again on each call, since no handle or position is carried over from
// QyItemCount. The item's text goes to the buffer, which leaves the return value free for a
// status.
QY_FLAT_EXPORT std::int32_t QyItems(QyText list, std::int32_t index, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyInitEmptyReport(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyRegisterLibrary(QyHandle component, QyText library);

// Running.
QY_FLAT_EXPORT std::int32_t QyRun(QyHandle component, QyText reportName);

// Report structure, parameters and data (the look-ups the properties need).
QY_FLAT_EXPORT std::int32_t QyBlockByName(QyHandle component, QyText name);
// A separate exported symbol with the same signature as QyBlockByName. Programs bind to either
// name, so dropping or renaming one breaks them at load time even if the other remains.
QY_FLAT_EXPORT std::int32_t QyFindBlock(QyHandle component, QyText name);
// Starts from a block handle, not the component: a field is reached in two steps, first the block
// by name, then the field within it.
QY_FLAT_EXPORT std::int32_t QyFieldByName(QyHandle block, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindField(QyHandle block, QyText name);
QY_FLAT_EXPORT std::int32_t QyParamByName(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindParam(QyHandle component, QyText name);

// Property access by number.
QY_FLAT_EXPORT std::int32_t QyGetStr(QyHandle handle, std::int32_t number, QyBuffer buffer);
// Text numbers run from 1 to 57 and numeric ones from 101 to 288, so a number such as 120 belongs
// to QySetNum and not here. A row carries separate readable and writable marks, so a number that
// can be read may still refuse a write.
QY_FLAT_EXPORT std::int32_t QySetStr(QyHandle handle, std::int32_t number, QyText text);
// The property itself is the return value, so a result of -1 can be a genuine value as well as a
// failure mark. The row's form tells how to read the integer: a count, a yes or no, a measure, a
// colour or another handle.
QY_FLAT_EXPORT std::int32_t QyGetNum(QyHandle handle, std::int32_t number);
// The value is always one 32-bit integer whatever the row's form, so a handle or a colour is
// passed the same way as a number and the compiler cannot notice a value of the wrong form.
QY_FLAT_EXPORT std::int32_t QySetNum(QyHandle handle, std::int32_t number, std::int32_t value);
QY_FLAT_EXPORT std::int32_t QyGetText(QyHandle field, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QySetText(QyHandle field, QyText text);
QY_FLAT_EXPORT std::int32_t QyAssignText(QyHandle field, QyText text);
// Has two text pointers with opposite roles: the format is read and the buffer is written. The
// const on QyText is what lets the compiler reject a read-only text given as the buffer.
QY_FLAT_EXPORT std::int32_t QyRealFormat(QyHandle component, QyText format, QyBuffer buffer);
// The picture of a block or image field from a picture handle: a descriptor
// open for reading on a picture's bytes (0: no picture).
QY_FLAT_EXPORT std::int32_t QyAssignImage(QyHandle element, std::int32_t image);
// Because 0 means no picture, descriptor 0 cannot stand for one. A program that has closed its
// standard input can get 0 from its next open, and must duplicate it to a higher number before
// passing it.
QY_FLAT_EXPORT std::int32_t QySetImageHandle(QyHandle element, std::int32_t image);
QY_FLAT_EXPORT std::int32_t QySetHandle(QyHandle element, std::int32_t image);

// Events.
QY_FLAT_EXPORT std::int32_t QyTrapEvent(QyHandle component, QyText event, QyCallback callback);
// Takes a descriptor and a base number where QyTrapEvent takes a function pointer, so a program
// can use it without supplying code to be called back.
QY_FLAT_EXPORT std::int32_t QySetEventMessages(QyHandle component, std::int32_t descriptor,
                                               std::int32_t base);
// The unit is milliseconds, so 1500 is one and a half seconds. There is no component handle, so
// the time cannot be given for a single component.
QY_FLAT_EXPORT std::int32_t QySetTimeOut(std::int32_t milliseconds);
QY_FLAT_EXPORT std::int32_t QyCheckEvent(QyHandle component);
// Neither this call nor QyEventDone names an event, so the event meant has to be one held for the
// component.
QY_FLAT_EXPORT std::int32_t QyGetEventBlock(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyEventDone(QyHandle component);

// Program-fed data pipes.
QY_FLAT_EXPORT std::int32_t QyPipeInit(QyHandle component, std::int32_t mode);
QY_FLAT_EXPORT std::int32_t QyPipeDefine(QyHandle component, QyText name, std::int32_t type);
QY_FLAT_EXPORT std::int32_t QyPipeOpen(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyPipeAppend(QyHandle component);
// The untyped pointer says nothing of what it points to, and no length goes with it. The caller
// must match the pointed-to data to the type given for that column in QyPipeDefine, since a
// mismatch compiles silently.
QY_FLAT_EXPORT std::int32_t QyPipeAssign(QyHandle component, std::int32_t index, const void* value);

// Running, batches, the preview in a window of the program, the designer.
QY_FLAT_EXPORT std::int32_t QyPrint(QyHandle component, QyText reportName);
QY_FLAT_EXPORT std::int32_t QyPreview(QyHandle component, QyText reportName);
QY_FLAT_EXPORT std::int32_t QyDisplay(QyHandle component, QyText reportName);
QY_FLAT_EXPORT std::int32_t QyRetouch(QyHandle component, QyText reportName);
QY_FLAT_EXPORT std::int32_t QyStop(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyAbort(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyCancel(QyHandle block);
QY_FLAT_EXPORT std::int32_t QySelectPrinter(QyHandle component, QyText printer);
QY_FLAT_EXPORT std::int32_t QySetOrientation(QyHandle component, std::int32_t orientation);
QY_FLAT_EXPORT std::int32_t QyFitToLabel(QyHandle block, QyText label);
QY_FLAT_EXPORT std::int32_t QyConfigureForLabel(QyHandle block, QyText label);
QY_FLAT_EXPORT std::int32_t QyDesign(QyText reportName);
QY_FLAT_EXPORT std::int32_t QyBeginBatch(QyHandle component, QyText title);
// No batch handle is passed, so the component handle is what ties the begin, add and end calls
// together; use the same one throughout. The yes or no arguments travel as 32-bit integers, as C
// callers expect.
QY_FLAT_EXPORT std::int32_t QyAddBatch(QyHandle component, QyText reportName, std::int32_t newPage,
                                       std::int32_t resetPageNumber, std::int32_t copies);
QY_FLAT_EXPORT std::int32_t QyEndBatch(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyBatchActive(QyHandle component);
QY_FLAT_EXPORT std::int32_t QySetBatchFilter(QyHandle component, QyText filter);
QY_FLAT_EXPORT std::int32_t QyFindBatchParam(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QySetPreviewWindow(QyHandle component, std::int32_t window,
                                               std::int32_t showTools);
// Five integers of the same type follow the handle, so a swapped pair compiles without warning.
// Keep the definition, this line and the calling programs' prototypes in the same order.
QY_FLAT_EXPORT std::int32_t QySetPreviewBox(QyHandle component, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t);
QY_FLAT_EXPORT std::int32_t QyPaintPreviewBox(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyResizePreviewWindow(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyShowPreviewTool(QyHandle component, std::int32_t tool,
                                              std::int32_t visible);
QY_FLAT_EXPORT std::int32_t QyClickPreviewTool(QyHandle component, std::int32_t tool);
QY_FLAT_EXPORT std::int32_t QyClosePreview(QyHandle component);

// Report structure, geometry, links and the report's dictionaries.
QY_FLAT_EXPORT std::int32_t QyBlockCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetBlockCount(QyHandle component);
// Takes a position where QyBlockByName takes a name, which lets a program walk the blocks using
// QyBlockCount as the bound.
QY_FLAT_EXPORT std::int32_t QyBlocks(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyGetBlock(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyDetailBlock(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetDetailBlock(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyCreateStandardBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyCreateGraphicBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyCreateUserBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyInsertAfterCurrentBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyPrintAfter(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyInsertBeforeCurrentBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyPrintBefore(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyAdjustBounds(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyAdjustHeight(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyAdjustWidth(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyCheckBounds(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyCheckMinimumHeight(QyHandle element);
QY_FLAT_EXPORT std::int32_t QyCheckMinimumWidth(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyDelete(QyHandle element);
QY_FLAT_EXPORT std::int32_t QyFieldCount(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyGetFieldCount(QyHandle block);
QY_FLAT_EXPORT std::int32_t QyFields(QyHandle block, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyGetField(QyHandle block, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyCreateReportField(QyHandle block, QyText name, std::int32_t type);
QY_FLAT_EXPORT std::int32_t QyXField(QyHandle graphic);
QY_FLAT_EXPORT std::int32_t QyGetXField(QyHandle graphic);
QY_FLAT_EXPORT std::int32_t QySetXField(QyHandle graphic, QyHandle field);
QY_FLAT_EXPORT std::int32_t QyYFieldCount(QyHandle graphic);
QY_FLAT_EXPORT std::int32_t QyGetYFieldCount(QyHandle graphic);
QY_FLAT_EXPORT std::int32_t QyYFields(QyHandle graphic, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyGetYField(QyHandle graphic, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyBringToFront(QyHandle field);
QY_FLAT_EXPORT std::int32_t QySendToBack(QyHandle field);
// Two handles of the same type stand side by side: the field being anchored comes first, its base
// second. Swapping them still compiles.
QY_FLAT_EXPORT std::int32_t QySetAnchor(QyHandle field, QyHandle base, std::int32_t side);
QY_FLAT_EXPORT std::int32_t QySetLink(QyHandle field, std::int32_t mode, QyHandle linked);
QY_FLAT_EXPORT std::int32_t QySetMirror(QyHandle field, QyHandle mirror);
QY_FLAT_EXPORT std::int32_t QySetMasters(QyHandle field, QyHandle left, QyHandle right);
QY_FLAT_EXPORT std::int32_t QySetNest(QyHandle element, std::int32_t mode);
QY_FLAT_EXPORT std::int32_t QySetCalc(QyHandle field, std::int32_t mode, QyText first,
                                      QyText second);
// The order is left, top, right, bottom, then radius. For example 1, 0, 1, 0, 5 gives 1 for left
// and right, 0 for top and bottom, and 5 for the radius.
QY_FLAT_EXPORT std::int32_t QySetBorder(QyHandle element, std::int32_t left, std::int32_t top,
                                        std::int32_t right, std::int32_t bottom,
                                        std::int32_t radius);
// The colour arrives as three separate integers, whereas a numeric property of the Rgb form
// carries a colour in a single one.
QY_FLAT_EXPORT std::int32_t QyDefineColor(QyHandle component, QyText name, std::int32_t red,
                                          std::int32_t green, std::int32_t blue);
QY_FLAT_EXPORT std::int32_t QyColorByName(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindColor(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindColorIndex(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyColorCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyColorValues(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyDefineFormat(QyHandle component, QyText name, std::int32_t type,
                                           QyText format);
// A format has two parts, a type and a text, and one return value cannot carry both;
// QyFindFormatValue delivers the text through a buffer.
QY_FLAT_EXPORT std::int32_t QyFindFormatType(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindFormatValue(QyHandle component, QyText name, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyDefineGlossary(QyHandle component, QyText term, QyText value);
QY_FLAT_EXPORT std::int32_t QyFindGlossaryTermValue(QyHandle component, QyText term,
                                                    QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyDefineReportLanguage(QyHandle component, QyText language);
QY_FLAT_EXPORT std::int32_t QyTranslate(QyHandle field, QyText language, QyText text);

// Data access, parameters, lists and paths.
QY_FLAT_EXPORT std::int32_t QySetConnection(QyHandle component, QyText, std::intptr_t);
QY_FLAT_EXPORT std::int32_t QyUseConnection(QyHandle component, QyText, std::intptr_t);
QY_FLAT_EXPORT std::int32_t QySwitchDatabase(QyHandle component, QyText database,
                                             QyText newDatabase);
// The three texts share one type and carry no names here, so their order is fixed solely by
// position.
QY_FLAT_EXPORT std::int32_t QyLogin(QyHandle component, QyText, QyText, QyText);
QY_FLAT_EXPORT std::int32_t QySetLoginParams(QyHandle component, QyText, QyText, QyText);
QY_FLAT_EXPORT std::int32_t QyDefineView(QyHandle component, QyText, QyText, QyText);
QY_FLAT_EXPORT std::int32_t QyLoadDesignParams(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyDefineSource(QyHandle field, std::int32_t kind, std::int32_t mode,
                                           QyText first, QyText second);
QY_FLAT_EXPORT std::int32_t QyUpdateDataWarehouse(QyHandle component, QyText listName);
QY_FLAT_EXPORT std::int32_t QyDbFieldCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetDbFieldCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyDbFields(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyGetDbField(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyFindDbField(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyParamCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetParamCount(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyParams(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyGetParam(QyHandle component, std::int32_t index);
QY_FLAT_EXPORT std::int32_t QyEnterParams(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyClearParams(QyHandle handle);
QY_FLAT_EXPORT std::int32_t QyAssignParam(QyHandle field, QyText, QyText);
QY_FLAT_EXPORT std::int32_t QyDatabaseNames(QyHandle component, QyText connector, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyGetDatabaseNames(QyHandle component, QyText connector,
                                               QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyPrinterNames(QyHandle component, std::int32_t, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyGetPrinterNames(QyHandle component, std::int32_t kind,
                                              QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyModelNames(QyHandle component, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyGetModelNames(QyHandle component, QyBuffer buffer);
// Takes just a buffer, so the answer does not depend on any component handle.
QY_FLAT_EXPORT std::int32_t QyPath(QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyLumideskPath(QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyGetLumideskPath(QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyModelPath(QyBuffer buffer);
// Publishing and mailing (mail leaves through the mail program, mailpost).
QY_FLAT_EXPORT std::int32_t QyPublish(QyHandle component, QyText reportName);
// Four texts of the same type follow the handle and the report name comes first among them, so the
// order needs care. The closing zip argument is an integer.
QY_FLAT_EXPORT std::int32_t QySend(QyHandle component, QyText reportName, QyText recipients,
                                   QyText text, QyText format, std::int32_t zip);
QY_FLAT_EXPORT std::int32_t QyEditReport(QyHandle component, QyText editor);
QY_FLAT_EXPORT std::int32_t QyConvertFromQy2(QyHandle component);
