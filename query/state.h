// The state of one query: the tagged tables and their links, the field catalogue, the three level lists with
// their readable and machine texts, the browse columns and the report settings. Every procedure of the query
// writer reads and changes it through a reference; `init_public()` gives a fresh one ("Build another Query").
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/screen/screen.h"

namespace kestrel::query {

inline constexpr char kTagMark = '\x10';     // a chosen entry of a pick list starts with it
inline constexpr char kConnective = '\xFF';  // precedes "& " and "OR " in the readable WHERE text
inline constexpr int kMaxTables = 9;
inline constexpr std::string_view kNoMoreFields = " NO MORE FIELDS ";
inline constexpr std::string_view kAll = "(ALL)";
inline constexpr std::string_view kNone = "(NONE)";
inline constexpr std::string_view kSelectBlank = "SELECT ___";
inline constexpr std::string_view kSortedBlank = "SORTED BY ___";
inline constexpr std::string_view kWhereBlank = "WHERE ___";
inline constexpr std::string_view kBottStrg = "[ESC] = prev level  [F10] = done  [BS] = prev item";
inline constexpr std::string_view kRelateLine = "Pick fields which relate -  [F10] when finished";

// The exit menu.
inline const std::array<std::string, 4> kExitOpt = {"Return to Query", "Save Query definition",
                                                    "Build another Query", "Exit Query now"};
// The WHERE operators, 11 characters each, and which types may use each one.
inline const std::array<std::string, 10> kOpers = {"EQ  [ =  ] ", "GT  [ >  ] ", "LT  [ <  ] ", "GE  [ >= ] ",
                                                   "LE  [ <= ] ", "BETWEEN    ", "STARTS WITH", "CONTAINS   ",
                                                   "SOUNDS LIKE", "BLANK or 0 "};
enum Oper { kEq = 0, kGt, kLt, kGe, kLe, kBetween, kStartsWith, kContains, kSoundsLike, kBlank };
// True when a field of type `type` (C N D L M) may use operator `op`.
bool oper_allowed(char type, int op);

struct QueryState {
  // ---- Where the query writer works
  std::string homedir;            // the program's directory, DOS form, ending in "\"
  std::filesystem::path setfile;  // the settings file ZXQ.SET (a host path; see settings_file())
  std::string defaultdir;         // the directory being worked in, DOS form, ending in "\"
  std::string color1 = "BG+/N,GR+/B,,,BG/N";
  std::string color2 = "W+/R";

  // ---- Tables
  std::string mainfile;                            // the main table's file name with its extension
  std::array<std::string, kMaxTables> pickfiles;   // tagged tables, 12 blanks when empty
  std::array<std::string, kMaxTables> pickparfld;  // entry k >= 2: the main table's field for table k
  std::array<std::string, kMaxTables> pickchdfld;  // entry k >= 2: table k's field
  std::array<std::string, kMaxTables> ntxfile;     // 1: the sort index; k >= 2: table k's link index
  std::string tempfile, strufile;                  // temporary tables of the linking
  std::vector<std::string> temp_reserved;          // every temporary name reserved, for clean-up

  // ---- The field catalogue
  std::vector<std::string> c_fld;     // field names as expressions ("lname", "PERSNL->lname")
  std::vector<char> c_typ;            // their types
  std::vector<std::string> h_fld;     // column headings
  std::vector<std::string> a_numtyp;  // upper-cased names of the numeric fields
  int numflds() const { return static_cast<int>(c_fld.size()); }
  int numcnt() const { return static_cast<int>(a_numtyp.size()); }

  // ---- Start-up
  bool qdef_file = false;  // a saved query has just been opened and is being shown
  std::string qs_desc = std::string(40, ' ');
  std::string restorfile;
  bool dosetup = false, dorestore = false, doauto = false;
  std::string out_dest;
  int level = 1;  // 1 SELECT, 2 SORTED BY, 3 WHERE, 4 browse; 0 Esc at SELECT, 5 F10 from the browse

  // ---- The directory picker
  std::vector<std::string> dbfndir;
  int dir_pick = 1, dir_row = -1;   // the last picked entry and its screen row
  std::vector<std::string> drives;  // the drive list, built on first use

  // ---- The three levels
  std::vector<std::string> sel_fld;   // "(ALL)" and the names not yet chosen
  std::vector<std::string> a_fldsel;  // the chosen columns, in order of choice
  int fscnt = 0;
  bool selall = false;
  std::string selstrg = std::string(kSelectBlank);
  std::vector<std::string> srt_fld;  // "(NONE)" until a sort field is chosen, then the names not chosen
  std::vector<char> srt_typ;         // their types, no entry for "(NONE)"
  std::string srtstrg = std::string(kSortedBlank);
  std::string indxby, indxold, critold;
  std::vector<std::string> whr_fld;  // "(ALL)" until the first condition, then every catalogue name
  std::vector<char> whr_typ;         // the catalogue's types, no entry for "(ALL)"
  std::string critext = " ";
  std::string swrstrg = std::string(kWhereBlank);
  int a_fldlen = 0;  // entries of the active level's list
  std::array<bool, 3> firstime = {true, true, true};
  std::array<SavedRegion, 3> sectscreen;
  int sel_len() const { return static_cast<int>(sel_fld.size()); }
  int srt_len() const { return static_cast<int>(srt_fld.size()); }
  int whr_len() const { return static_cast<int>(whr_fld.size()); }
  // The type of entry i (0-based) of the sort and where lists.
  char srt_type(size_t i) const;
  char whr_type(size_t i) const;

  // ---- Indexing and the browse
  double indxgauge = 0;  // gauge marks per record
  int indxmarker = 1;    // marks drawn so far
  bool qindexing = false;
  bool indxdone = false;
  std::vector<std::string> dbflds, dbhdrs, dbpict;  // browse columns, headings, pictures
  int key_line = 0;                                 // which of the two browse key lines shows

  // ---- Report settings (kept with a saved query)
  int lmargin = 8, pwidth = 80, plength = 66;
  std::string psetup = std::string(24, ' '), preset = std::string(24, ' '), groupby = std::string(24, ' ');
  bool subtotals = false, anytotals = false;
  std::array<std::string, 4> rptheader = {std::string(60, ' '), std::string(60, ' '), std::string(60, ' '),
                                          std::string(60, ' ')};
  std::vector<std::string> tot_list;
  std::vector<double> tot_total;
  std::vector<int> totcolumn;
  int manymemos = 0;
  std::array<std::string, 2> memofield;
  std::array<int, 2> memocolumn = {0, 0}, memolength = {0, 0};
  int mem_min = 16, mem_max = 40;
};

// The browse key lines.
std::string browse_keys(int n);

// INITPUBLIC: a fresh query state.
QueryState init_public();

}  // namespace kestrel::query
