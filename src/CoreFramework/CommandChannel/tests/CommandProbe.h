// A small command channel for the tests: commands "Add" (adds two linked values into a third),
// "List" (a link of any number of channels), "Wide" (66 value links) and two commands that
// share one description.
#pragma once
#include "CommandChannel/CommandChannelInterface.h"

class Daz_CommandProbe : public CommandChannelInterface<Daz_CommandProbe> {
 public:
  Daz_CommandProbe();

  void CallChannel() override;
  void CCI_CreateChildLinks() override;

  static const GUID kType;
  static const char* const kTypeName;
  enum { kWideLinks = 66 };

  // How often the links were declared; tests read it to see that nothing was redeclared.
  int linkDeclarations = 0;

 private:
  ChildCreation _record;
};
