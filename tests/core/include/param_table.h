/*
 * Pairs a lookup table of parameter rows with four id sequences, one for each group. A row says
 * what type an id holds and how to work out its default, either from literal numbers or by a rule
 * that needs the box or a creation argument. The sequences hold bare ids, so a reader looks up the
 * matching row by id to learn the rest. Table order and sequence order differ, and one sequence
 * also names ids of other groups, so neither can be derived from the other.
 */
#pragma once
// The engine's parameter table as callers see it: every id with its kind and
// default, written out independently of the engine's registration code.
#include <vector>

namespace qvtest {

// Selects the type a default is compared as. For rows whose default is an empty list it is the
// type of the elements: 10034 is a list of Node, not a single node.
enum class Kind { Int, Float, Point3, Matrix3, Node, Texmap };
// Follows the id ranges in the table: General is 1 to 21, Fragment 10001 to 10042, Damage 20001 to
// 20031, Cluster 30001 to 30028. A new row needs both an id in the right range and the matching
// group, since nothing here checks one against the other.
enum class Group { General, Fragment, Damage, Cluster };

// How the default is formed.
enum class Def {
  // The only rule that reads the numbers in the row. Int rows keep theirs as float too, so 10007
  // holds 200000.0f and has to be converted back before comparing.
  Value,       // a, or (a, b, c) for Point3
  Identity,    // identity matrix
  // A box from (-1, -1, -1) to (1, 1, 1) gives (2, 2, 2).
  BoxSize,     // input box max - min, (0,0,0) without a box
  // A box centred at (1, 2, 3) gives a translation of (-1, -2, -3), which moves the centre to the
  // origin.
  BoxTm,       // identity translated by minus the box centre
  // Used by two rows, 20002 and 30002, so a change to this rule affects both the Damage and the
  // Cluster group.
  GizmoScale,  // box scale grown by 5 % of the largest side
  // This and the next three rules have no fixed number: the expected value is whatever the caller
  // passed in, so a check must know the arguments used.
  FragmentOn,  // the fragmentOn argument
  FragmentType,
  DamageOn,
  ClusterOn,
  // The row's kind still matters here, as it tells which typed list to ask for its count.
  EmptyList,   // count 0
  NullMap,     // null Texmap*
};

// One expected parameter. It is an aggregate filled by position, so reordering the fields would
// silently change the meaning of the rows below, or stop them compiling.
struct IdRow {
  int id;
  Kind kind;
  Group group;
  Def def;
  // Read these only when def is Value. Elsewhere they stay 0, which is not the default: 20002 has
  // a zero here although its matrix comes from the box. Scalars use a alone, and a Point3 uses all
  // three, as 10010 does with (3, 3, 3).
  float a = 0.0f, b = 0.0f, c = 0.0f;
};

// Returns a reference to one shared table, built on the first call and kept until the program
// ends, so callers may hold on to the reference or to pointers to rows. Being inline, the function
// shares that single table among all sources that include it.
inline const std::vector<IdRow>& paramTable() {
  using K = Kind;
  using G = Group;
  using D = Def;
  // Rows ascend by id and each id occurs once. The position is not the id: 10001 sits at index 21,
  // straight after the General rows, so find a row by comparing id rather than by indexing.
  static const std::vector<IdRow> rows = {
      {1, K::Matrix3, G::General, D::Identity},
      {2, K::Float, G::General, D::Value, 0.001f},
      {3, K::Float, G::General, D::Value, 0.001f},
      {4, K::Matrix3, G::General, D::Identity},
      {5, K::Int, G::General, D::Value, 1},
      {6, K::Int, G::General, D::Value, 1},
      {7, K::Float, G::General, D::Value, 0.1f},
      {8, K::Int, G::General, D::Value, 1},
      {9, K::Int, G::General, D::Value, 0},
      {10, K::Float, G::General, D::Value, 0.3f},
      {11, K::Int, G::General, D::Value, 0},
      {12, K::Float, G::General, D::Value, 1.0f},
      {13, K::Int, G::General, D::Value, 1},
      {14, K::Int, G::General, D::Value, 1},
      {15, K::Int, G::General, D::Value, 0},
      {16, K::Int, G::General, D::Value, 1},
      {17, K::Float, G::General, D::Value, 0.1f},
      {18, K::Int, G::General, D::Value, 0},
      {19, K::Int, G::General, D::Value, 0},
      {20, K::Int, G::General, D::Value, 0},
      {21, K::Int, G::General, D::Value, 0},
      {10001, K::Int, G::Fragment, D::FragmentOn},
      {10002, K::Int, G::Fragment, D::FragmentType},
      {10003, K::Matrix3, G::Fragment, D::Identity},
      {10004, K::Point3, G::Fragment, D::BoxSize},
      {10005, K::Matrix3, G::Fragment, D::BoxTm},
      {10006, K::Int, G::Fragment, D::Value, 1},
      {10007, K::Int, G::Fragment, D::Value, 200000},
      {10008, K::Point3, G::Fragment, D::Value, 0, 0, 0},
      {10009, K::Int, G::Fragment, D::Value, 0},
      {10010, K::Point3, G::Fragment, D::Value, 3, 3, 3},
      {10011, K::Point3, G::Fragment, D::Value, 3, 3, 3},
      {10012, K::Int, G::Fragment, D::Value, 5},
      {10013, K::Int, G::Fragment, D::Value, 100},
      {10014, K::Int, G::Fragment, D::Value, 0},
      {10015, K::Int, G::Fragment, D::Value, 50},
      {10016, K::Int, G::Fragment, D::Value, 50},
      {10017, K::Int, G::Fragment, D::Value, 50},
      {10018, K::Int, G::Fragment, D::Value, 0},
      {10019, K::Float, G::Fragment, D::Value, 5.0f},
      {10020, K::Float, G::Fragment, D::Value, 0.8f},
      {10021, K::Float, G::Fragment, D::Value, 1.2f},
      {10022, K::Float, G::Fragment, D::Value, 0.15f},
      {10023, K::Float, G::Fragment, D::Value, 1.0f},
      {10024, K::Float, G::Fragment, D::Value, 0.0f},
      {10025, K::Int, G::Fragment, D::Value, 0},
      {10026, K::Int, G::Fragment, D::Value, 10},
      {10027, K::Float, G::Fragment, D::Value, 0.0f},
      {10028, K::Float, G::Fragment, D::Value, 50.0f},
      {10029, K::Float, G::Fragment, D::Value, 0.0f},
      {10030, K::Int, G::Fragment, D::Value, 20},
      {10031, K::Float, G::Fragment, D::Value, 0.0f},
      {10032, K::Float, G::Fragment, D::Value, 0.0f},
      {10033, K::Point3, G::Fragment, D::EmptyList},
      {10034, K::Node, G::Fragment, D::EmptyList},
      {10035, K::Int, G::Fragment, D::Value, 100},
      {10036, K::Float, G::Fragment, D::Value, 1.0f},
      {10037, K::Int, G::Fragment, D::Value, 30000},
      {10038, K::Float, G::Fragment, D::Value, 0.0f},
      {10039, K::Float, G::Fragment, D::Value, 0.0f},
      {10040, K::Float, G::Fragment, D::Value, 0.0f},
      {10041, K::Point3, G::Fragment, D::EmptyList},
      {10042, K::Point3, G::Fragment, D::EmptyList},
      {20001, K::Int, G::Damage, D::DamageOn},
      {20002, K::Matrix3, G::Damage, D::GizmoScale},
      {20003, K::Int, G::Damage, D::Value, 0},
      {20004, K::Float, G::Damage, D::Value, 0.0f},
      {20005, K::Float, G::Damage, D::Value, 0.1f},
      {20006, K::Int, G::Damage, D::Value, 0},
      {20007, K::Float, G::Damage, D::Value, 20.0f},
      {20008, K::Float, G::Damage, D::Value, 1.0f},
      {20009, K::Float, G::Damage, D::Value, 0.9f},
      {20010, K::Float, G::Damage, D::Value, 0.0f},
      {20011, K::Int, G::Damage, D::Value, 0},
      {20012, K::Int, G::Damage, D::Value, 0},
      {20013, K::Float, G::Damage, D::Value, 1.0f},
      {20014, K::Float, G::Damage, D::Value, 0.0f},
      {20015, K::Int, G::Damage, D::Value, 0},
      {20016, K::Int, G::Damage, D::Value, 0},
      {20017, K::Int, G::Damage, D::Value, 1},
      {20018, K::Int, G::Damage, D::Value, 10},
      {20019, K::Int, G::Damage, D::Value, 0},
      {20020, K::Float, G::Damage, D::Value, 5.0f},
      {20021, K::Float, G::Damage, D::Value, 0.8f},
      {20022, K::Float, G::Damage, D::Value, 1.2f},
      {20023, K::Float, G::Damage, D::Value, 0.15f},
      {20024, K::Int, G::Damage, D::Value, 0},
      {20025, K::Int, G::Damage, D::Value, 0},
      {20026, K::Int, G::Damage, D::Value, 3},
      {20027, K::Float, G::Damage, D::Value, 5.0f},
      {20028, K::Int, G::Damage, D::Value, 0},
      {20029, K::Int, G::Damage, D::Value, 0},
      {20030, K::Int, G::Damage, D::Value, 2},
      {20031, K::Int, G::Damage, D::Value, 2},
      {30001, K::Int, G::Cluster, D::ClusterOn},
      {30002, K::Matrix3, G::Cluster, D::GizmoScale},
      {30003, K::Matrix3, G::Cluster, D::Identity},
      {30004, K::Matrix3, G::Cluster, D::Identity},
      {30005, K::Int, G::Cluster, D::Value, 0},
      {30006, K::Texmap, G::Cluster, D::NullMap},
      {30007, K::Int, G::Cluster, D::Value, 0},
      {30008, K::Float, G::Cluster, D::Value, 0.5f},
      {30009, K::Int, G::Cluster, D::Value, 0},
      {30010, K::Int, G::Cluster, D::Value, 0},
      {30011, K::Int, G::Cluster, D::Value, 0},
      {30012, K::Int, G::Cluster, D::Value, 30},
      {30013, K::Int, G::Cluster, D::Value, 0},
      {30014, K::Int, G::Cluster, D::Value, 20},
      {30015, K::Float, G::Cluster, D::Value, 0.2f},
      {30016, K::Float, G::Cluster, D::Value, 0.7f},
      {30017, K::Float, G::Cluster, D::Value, 0.0f},
      {30018, K::Int, G::Cluster, D::Value, 1},
      {30019, K::Int, G::Cluster, D::Value, 0},
      {30020, K::Int, G::Cluster, D::Value, 0},
      {30021, K::Int, G::Cluster, D::Value, 0},
      {30022, K::Int, G::Cluster, D::Value, 0},
      {30023, K::Float, G::Cluster, D::Value, 0.5f},
      {30024, K::Int, G::Cluster, D::Value, 0},
      {30025, K::Int, G::Cluster, D::Value, 1},
      {30026, K::Int, G::Cluster, D::Value, 25},
      {30027, K::Int, G::Cluster, D::Value, 100},
      {30028, K::Int, G::Cluster, D::Value, 0},
  };
  return rows;
}

// Registration orders: the ids in the order the callback sees event 5.
inline const std::vector<int> kGeneralOrder = {1, 4, 14, 5, 6, 8, 9, 11, 13, 15, 16, 2, 3, 7, 10, 12, 17, 19, 18, 20, 21};
// Has 45 entries for the 42 Fragment rows, because id 1 occurs twice and 30003 once among them. A
// check must therefore compare the whole sequence, repeats included; turning it into a set or
// filtering by group would lose those three events. Id 30003 also appears in the Cluster sequence.
inline const std::vector<int> kFragmentOrder = {
    10003, 30003, 10004, 10005, 10001, 10002, 10006, 10007, 10008, 10009, 10012, 10013, 10010, 10011, 10014,
    10017, 10039, 10040, 10018, 10019, 10020, 10021, 10022, 1,     10033, 10041, 10042, 10023, 10024, 10025,
    10026, 10027, 10028, 10029, 10030, 10031, 10032, 1,     10034, 10035, 10036, 10037, 10038, 10015, 10016};
// Holds each Damage id exactly once but not in ascending order: 20002 precedes 20001, and 20024
// comes between 20019 and 20020.
inline const std::vector<int> kDamageOrder = {20002, 20001, 20003, 20004, 20005, 20006, 20007, 20008,
                                              20009, 20010, 20011, 20012, 20013, 20014, 20015, 20016,
                                              20017, 20018, 20019, 20024, 20020, 20021, 20022, 20023,
                                              20025, 20026, 20027, 20028, 20029, 20030, 20031};
// Holds each Cluster id once. The three matrices 30002, 30004 and 30003 come before 30001, and
// 30006 follows 30008, so sorting the list would break the comparison.
inline const std::vector<int> kClusterOrder = {30002, 30004, 30003, 30001, 30005, 30007, 30009, 30008, 30006, 30010,
                                               30011, 30012, 30013, 30014, 30015, 30016, 30017, 30018, 30019, 30020,
                                               30021, 30022, 30023, 30024, 30025, 30026, 30027, 30028};

}  // namespace qvtest
