// Numbered message boxes and small prompts, shown through the UI service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qy {

// The lines gathered for the next multi-line box are the run's MsgMultiLines.

// Shows `text` in a box with the application title; returns the button
// pressed. Under qyMuteMode no box is shown: raises and logs error 2.
int CustomMsg(const std::string& text, unsigned flags);

void Msg(std::int32_t number);
void MsgInformation(std::int32_t number, const std::string& detail = {});
void MsgError(std::int32_t number, const std::string& detail = {});
bool MsgWarning(std::int32_t number, const std::string& detail = {}, bool okAndCancel = false);
bool MsgConfirmation(std::int32_t number, const std::string& detail = {});
// A yes/no question whose default is no: nobody to answer (mute) says no.
bool MsgConfirmationDefaultNo(std::int32_t number, const std::string& detail = {});
int MsgConfirmOrCancel(std::int32_t number, const std::string& detail = {});

void MsgMultiReset();
void MsgMultiAdd(const std::string& line);
void MsgMultiInfo();
bool MsgMultiWarning(bool okAndCancel);
bool MsgMultiConfirmation();
int MsgMultiConfirmOrCancel();
bool MsgMultiConfirmationAndDontAskAgain(bool& dontAsk);

// Asks for one value; empty when cancelled. `width` is in design units.
std::string EnterValue(const std::string& caption, const std::string& prompt,
                       const std::string& initialValue, std::int32_t width);

}  // namespace qy
