/*
 * Merges rows of a report into copies of a Word template and prints them. Print opens the device,
 * picks the merge block and ties the template's variables to report fields before the base class
 * runs the report. During the run, ExportElement writes documents into a work folder. Nothing is
 * sent to the printer until CloseDevice, which converts the documents together and then sends them
 * one by one.
 */
#include "report/run/devices/mail_merge_device.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/devices/merge_template.h"
#include "report/run/devices/office_convert.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Zero-padded to six digits: number 12 gives "merge000012". PrintDocuments finds each PDF by this
// same stem, so it must be unique within the run.
std::string MergedDocumentName(std::int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "merge%06d", int(number));
  return name;
}

}  // namespace

TMailMergeDevice::TMailMergeDevice(TQuillory& report) : TExportDevice(report) {
  PrintAllPages = true;
}

// The work folder outlives CloseDevice and goes here, after a failed run as well. Its name is
// still empty when OpenTemplate was never reached.
TMailMergeDevice::~TMailMergeDevice() {
  if (!workFolder_.empty()) DelTree(workFolder_, false);
}

void TMailMergeDevice::OpenDevice() {
  if (CrosstabMode() != 0) RaiseError(Msg::CrosstabChannelIncompatible);
  const auto& params = Report().ChannelParams;
  // The template is no output: FileName stays empty, so that a failed run
  // never deletes it and a finished one does not list it as written.
  TemplateName = ValueOf(params, "FileName");
  if (TemplateName.empty()) RaiseError(Msg::MissingParameter, "ChannelParams: FileName");
  if (!FileExists(TemplateName)) RaiseError(Msg::FileNotFound, TemplateName);
  PrinterName = ValueOf(params, "Printer");
  if (PrinterName.empty()) PrinterName = Report().PrinterName();
  // Looked up before the template is opened, because an older template needs the program for its
  // own conversion.
  office_ = OfficeProgram();
  if (office_.empty()) RaiseError(Msg::CantLoad, "LibreOffice");
  OpenTemplate();
  TExportDevice::OpenDevice();
}

void TMailMergeDevice::OpenTemplate() {
  workFolder_ = WithEndSlash(MakeTempDir());
  const std::string extension = nocase::Upper(fs::path(TemplateName).extension().string());
  std::string file = TemplateName;
  if (extension == ".DOC" || extension == ".DOT") {
    // The older formats are read once converted.
    file = workFolder_ + fs::path(TemplateName).stem().string() + ".docx";
    if (!ConvertWithOffice(office_, {fs::absolute(TemplateName).string()}, "docx", workFolder_) ||
        !FileExists(file))
      RaiseError(Msg::CantLoad, TemplateName);
  }
  // The last argument tells the template that it was converted, which makes it accept DOCPROPERTY
  // fields too. Error messages show the user's file name, not that of the converted copy.
  template_ = std::make_unique<TMergeTemplate>(file, TemplateName, file != TemplateName);
}

void TMailMergeDevice::BindVariables() {
  Variables.clear();
  for (const std::string& name : template_->VariableNames()) {
    // Only the first dot divides: "Orders.Name" is field "Name" of block "Orders", and "A.B.C" is
    // field "B.C" of block "A". The cast below refuses an element that is not a TReportField with
    // the same error as an unknown name.
    const auto dot = name.find('.');
    TReportBlock* block = MainDetailBlock();
    std::string fieldName = name;
    if (dot != std::string::npos) {
      block = FindBlock(name.substr(0, dot));
      if (!block) RaiseError(Msg::UnknownBlock, name.substr(0, dot));
      fieldName = name.substr(dot + 1);
    }
    auto* field = block ? dynamic_cast<TReportField*>(block->FindField(fieldName)) : nullptr;
    if (!field) RaiseError(Msg::UnknownReportField, fieldName);
    Variables.emplace_back(name, field);
  }
}

void TMailMergeDevice::Print() {
  // The base Print has not started yet, so a failure in these steps must close the device here
  // before it is passed on.
  try {
    if (!Opened) OpenDevice();
    const std::string block = ValueOf(Report().ChannelParams, "Block");
    MergeBlock = block.empty() ? MainDetailBlock() : FindBlock(block);
    if (!MergeBlock) RaiseError(Msg::UnknownBlock, block);
    BindVariables();
    if (Variables.empty())
      RaiseError(Msg::NoDocVariableField, LangStr(Msg::NoDocVariableDetail) + " : " + TemplateName);
  } catch (...) {
    CloseAfterFailure();
    throw;
  }
  TExportDevice::Print();
}

void TMailMergeDevice::ExportElement(TReportElement& element) {
  if (&element != MergeBlock || !PrintEnabled) return;
  ShowProgress("\r\n" + LangStr(Msg::DocumentNumber) + " " + std::to_string(DocumentsPrinted + 1));
  WriteMergedDocument();
  ++DocumentsPrinted;
}

void TMailMergeDevice::WriteMergedDocument() {
  std::map<std::string, std::string> values;
  for (const auto& [name, field] : Variables) {
    // An empty variable would vanish from the document: a blank stands in.
    const std::string text = field->GetAsFormatted();
    values[nocase::Upper(name)] = text.empty() ? " " : text;
  }
  // Numbered from the count before ExportElement raises it, so the first row writes document 1. A
  // failed write leaves both the count and the list as they were.
  const std::string file = workFolder_ + MergedDocumentName(DocumentsPrinted + 1) + ".docx";
  template_->WriteDocument(values, file);
  documents_.push_back(file);
}

void TMailMergeDevice::CloseDevice(bool print) {
  // Printing runs before the base class closes. A failure in it marks the run as failed and still
  // closes the base device, without printing, before the error goes on.
  try {
    if (print && !Failed && !documents_.empty()) PrintDocuments();
  } catch (...) {
    Failed = true;
    template_.reset();
    TExportDevice::CloseDevice(false);
    throw;
  }
  template_.reset();
  TExportDevice::CloseDevice(print);
}

void TMailMergeDevice::PrintDocuments() {
  ShowProgress("\r\n" + LangStr(Msg::EndOfPrinting));
  // Without a printer the run stops before LibreOffice starts.
  if (!Report().PdfPrinter) printer_ = std::make_unique<TGraphicPrinter>(PrinterName, nullptr);
  // One LibreOffice run for the documents of the whole run.
  const std::string pdfFolder = workFolder_ + "pdf/";
  MakeDir(pdfFolder);
  if (!ConvertWithOffice(office_, documents_, "pdf", pdfFolder))
    RaiseError(Msg::CantLoad, "LibreOffice");
  const std::string title = fs::path(TemplateName).stem().string();
  for (std::size_t i = 0; i < documents_.size(); ++i) {
    const std::string pdf = pdfFolder + fs::path(documents_[i]).stem().string() + ".pdf";
    if (!FileExists(pdf)) RaiseError(Msg::CantLoad, "LibreOffice");
    SendToPrinter(pdf, title + " " + std::to_string(i + 1));
  }
}

void TMailMergeDevice::SendToPrinter(const std::string& pdf, const std::string& title) {
  // A PdfPrinter set on the report takes the job instead. PrintDocuments creates no printer_ in
  // that case, so the call below must not be reached.
  if (Report().PdfPrinter) return Report().PdfPrinter(PrinterName, pdf, title);
  // The job carries no paper options: the document's PDF holds its own
  // pages.
  PrintPdfFile(printer_->PrinterName(), pdf, title, {});
}

}  // namespace qy
