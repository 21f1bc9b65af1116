// Clauses of a SELECT statement while it is parsed: each clause holds the
// items the splitter cut from the segments, and builds its part of the query
// model from them. Clauses exist only during TSqlParser::Parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataengine/sql_types.h"

namespace qy {

class TSqlParser;
class TQClause;
class TQSegment;
class TQField;
class TQTable;
class TQFilter;

// One item of a clause: the segments between two separators.
class TQClauseItem {
 public:
  // With a negation level of 0 or more and a depth not below it the item is
  // negated, and an AND separator becomes OR and OR becomes AND.
  TQClauseItem(TQClause* clause, std::uint8_t separator, int depth, int negationLevel);

  TQSegment* GetSegment(int i) const { return Segments.at(std::size_t(i)); }
  int SegmentCount() const { return int(Segments.size()); }
  void DeleteSegment(int i);
  // Segments a to b leave the item (nothing when b < a).
  void DeleteSegments(int a, int b);
  // Texts of segments a to b (b negative: to the last) joined by single blanks.
  std::string Text(int a = 0, int b = -1) const;
  // Segment a takes Text(a, b) and becomes a word; a + 1 to b leave the item.
  void MergeSegments(int a, int b);
  // The column named at `index` ("table . column" or a select alias or a
  // column name); the table prefix and its dot leave the item when found.
  TQField* FindField(int index, bool raise);
  // The query table whose alias or name the segment at `index` gives.
  TQTable* FindTable(int index, bool raise);
  // Classifies the words of the item as columns, parameters, constants and
  // expressions and merges expressions.
  void Analyse();
  // The FROM or JOIN table of this item ("name", "name alias", "name AS alias").
  TQTable* MakeTable();

  TQClause* Clause = nullptr;
  bool Negated = false;
  std::uint8_t Separator = 0;        // token code that opened the item (0 for the first)
  std::vector<TQSegment*> Segments;  // not owned

 private:
  // A word written between constant (or date) delimiters is never a column.
  bool IsConstantText(std::string_view text) const;
  void ClassifyWord(TQSegment* segment);
  bool MergeOnce();
};

class TQClause {
 public:
  explicit TQClause(TSqlParser* parser) : Parser(parser) {}
  virtual ~TQClause() = default;
  TQClause(const TQClause&) = delete;
  TQClause& operator=(const TQClause&) = delete;

  // Text := the items' texts; each item processed in order.
  virtual void Build();
  virtual void ProcessItem(int index) = 0;
  // Whether a keyword ends this clause (and opens the next one).
  virtual bool IsTerminator(int code) const = 0;
  // Keyword used as message detail.
  virtual std::string_view Keyword() const = 0;
  // WHERE, HAVING and JOIN clauses cut their items at AND and OR.
  virtual bool IsCondition() const { return false; }

  TQClauseItem* GetItem(int i) const { return Items.at(std::size_t(i)).get(); }
  int ItemCount() const { return int(Items.size()); }
  TQClauseItem* NewItem(std::uint8_t separator, int depth, int negationLevel);

  std::vector<std::unique_ptr<TQClauseItem>> Items;
  TSqlParser* Parser = nullptr;
  std::string Text;
};

class TSelectClause : public TQClause {
 public:
  using TQClause::TQClause;
  void Build() override;
  void ProcessItem(int index) override;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "SELECT"; }
};

class TFromClause : public TQClause {
 public:
  using TQClause::TQClause;
  void ProcessItem(int index) override;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "FROM"; }
};

class TGroupClause : public TQClause {
 public:
  using TQClause::TQClause;
  void ProcessItem(int index) override;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "GROUP"; }
};

class TOrderClause : public TQClause {
 public:
  using TQClause::TQClause;
  void Build() override;
  void ProcessItem(int index) override;
  bool IsTerminator(int) const override { return false; }
  std::string_view Keyword() const override { return "ORDER"; }
};

// A condition clause: its items are restrictions and join conditions, and
// its Pattern records how they are combined ("R", "J", "A", "O", "(", ")").
class TLogicalClause : public TQClause {
 public:
  using TQClause::TQClause;
  void Build() override;
  void ProcessItem(int index) override;
  bool IsCondition() const override { return true; }

  virtual void CheckItem(int index);
  // Refuses a combination of conditions the model cannot hold.
  virtual void Reduce();
  virtual void CreateJoin(int index, bool negated) = 0;
  virtual void CreateRestriction(int index, bool negated, TQFilter* filter);
  // The filter that receives the restriction of an item.
  virtual TQFilter* FilterFor(const TQClauseItem& item) = 0;

  static TSQLOperator OperatorOf(int code, bool negated);
  // Registers a parameter used against a column of `dataType` (2582 on a clash).
  void AddParam(const std::string& name, TDataType dataType);

  std::string Pattern;

 protected:
  // Whether the reduced pattern may stand: `joins` tells whether it holds
  // joins, `groups` how many OR-ed AND-groups of restrictions it makes
  // (0, 1, or 2 for more than one).
  virtual bool AcceptsPattern(bool joins, int groups) const = 0;
  // Converts the second segment's operator for a join pair (2586 otherwise).
  TJoinOperator JoinOperatorOf(const TQClauseItem& item, bool negated) const;
};

class TWhereClause : public TLogicalClause {
 public:
  using TLogicalClause::TLogicalClause;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "WHERE"; }
  void CreateJoin(int index, bool negated) override;
  TQFilter* FilterFor(const TQClauseItem& item) override;

 protected:
  bool AcceptsPattern(bool, int) const override { return true; }
};

class THavingClause : public TLogicalClause {
 public:
  using TLogicalClause::TLogicalClause;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "HAVING"; }
  void CheckItem(int index) override;
  void CreateJoin(int index, bool negated) override;
  void CreateRestriction(int index, bool negated, TQFilter* filter) override;
  TQFilter* FilterFor(const TQClauseItem& item) override;

 protected:
  bool AcceptsPattern(bool joins, int groups) const override { return !joins && groups == 1; }
};

class TJoinClause : public TLogicalClause {
 public:
  TJoinClause(TSqlParser* parser, TJoinKind kind) : TLogicalClause(parser), Kind(kind) {}
  void Build() override;
  bool IsTerminator(int code) const override;
  std::string_view Keyword() const override { return "JOIN"; }
  void CreateJoin(int index, bool negated) override;
  void CreateRestriction(int index, bool negated, TQFilter* filter) override;
  TQFilter* FilterFor(const TQClauseItem&) override { return nullptr; }

  TJoinKind Kind = jkInner;
  TQTable* Table = nullptr;  // the joined table

 protected:
  bool AcceptsPattern(bool joins, int groups) const override { return joins && groups == 0; }
};

}  // namespace qy
