#pragma once
// A typed value crossing a published function: the arguments in FPParams and
// the result. The kind says how the value is read; a keyword argument given
// without a default is "null" and reads as a null pointer (or zero).
#include <string>
#include <variant>
#include <vector>

#include "host/bitarray.h"
#include "host/fp_types.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/tab.h"

class INode;
class Value;

class FPValue {
 public:
  ParamType2 type = TYPE_VOID;

  FPValue() = default;
  // A value of the given kind that holds nothing (a missing keyword).
  static FPValue Null(ParamType2 type);

  // Loaders: the kind must fit the C++ type (ints for TYPE_INT, TYPE_BOOL,
  // TYPE_TIMEVALUE, ...; floats for TYPE_FLOAT, TYPE_WORLD, TYPE_ANGLE, ...).
  void Load(ParamType2 kind, int v);
  void Load(ParamType2 kind, float v);
  void Load(ParamType2 kind, bool v);
  void Load(ParamType2 kind, const Point3& v);
  void Load(ParamType2 kind, const Matrix3& v);
  void Load(ParamType2 kind, const Interval& v);
  void Load(ParamType2 kind, const wchar_t* v);  // null loads a null string
  void Load(ParamType2 kind, INode* v);
  void Load(ParamType2 kind, Value* v);
  void Load(ParamType2 kind, const BitArray& v);
  void Load(ParamType2 kind, const Tab<int>& v);
  void Load(ParamType2 kind, const Tab<float>& v);
  void Load(ParamType2 kind, const Tab<Point3>& v);
  void Load(ParamType2 kind, const Tab<INode*>& v);

  // A value of the given kind holding v (a keyword's default, say).
  template <class T>
  static FPValue Of(ParamType2 kind, const T& v) {
    FPValue out;
    out.Load(kind, v);
    return out;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }

  // Readers. Reading a kind the value does not hold throws std::logic_error:
  // it is a fault of the function's descriptor, not of the script.
  int Int() const;           // TYPE_INT, TYPE_BOOL, TYPE_TIMEVALUE, TYPE_INDEX, ...; null gives 0
  float Float() const;       // float kinds, also converts int kinds; null gives 0
  bool Bool() const;         // TYPE_bool or non-zero TYPE_BOOL
  TimeValue Time() const { return Int(); }
  const Point3& P3() const;
  const Matrix3& M3() const;
  const Interval& Intvl() const;
  const wchar_t* Str() const;  // null when null
  INode* Node() const;         // null when null
  Value* Val() const;          // null when null

  // Pointers for by-reference and by-pointer kinds; null when null.
  int* IntPtr();
  float* FloatPtr();
  TimeValue* TimePtr() { return IntPtr(); }
  Point3* P3Ptr();
  Matrix3* M3Ptr();
  Interval* IntvlPtr();
  BitArray* BitsPtr();
  Tab<int>* IntTab();
  Tab<float>* FloatTab();
  Tab<Point3>* P3Tab();
  Tab<INode*>* NodeTab();

 private:
  std::variant<std::monostate, int, float, bool, Point3, Matrix3, Interval, BitArray, std::wstring, INode*, Value*, Tab<int>,
               Tab<float>, Tab<Point3>, Tab<INode*>>
      data_;
};

// The arguments of one call, in the order of the function's parameters
// (keyword parameters included, filled with their defaults or null).
class FPParams {
 public:
  std::vector<FPValue> params;

  FPParams() = default;
  int Count() const { return static_cast<int>(params.size()); }
  FPValue& operator[](int i) { return params.at(static_cast<size_t>(i)); }
  const FPValue& operator[](int i) const { return params.at(static_cast<size_t>(i)); }

  int GetInt(int i) const { return (*this)[i].Int(); }
  float GetFloat(int i) const { return (*this)[i].Float(); }
  bool GetBool(int i) const { return (*this)[i].Bool(); }
  TimeValue GetTime(int i) const { return (*this)[i].Time(); }
  const Point3& GetPoint3(int i) const { return (*this)[i].P3(); }
  const Matrix3& GetMatrix3(int i) const { return (*this)[i].M3(); }
  const Interval& GetInterval(int i) const { return (*this)[i].Intvl(); }
  const wchar_t* GetString(int i) const { return (*this)[i].Str(); }
  INode* GetNode(int i) const { return (*this)[i].Node(); }
  Value* GetValue(int i) const { return (*this)[i].Val(); }
  TimeValue* GetTimePtr(int i) { return (*this)[i].TimePtr(); }
  Matrix3* GetMatrix3Ptr(int i) { return (*this)[i].M3Ptr(); }
  Tab<Point3>* GetPoint3Tab(int i) { return (*this)[i].P3Tab(); }
  BitArray* GetBitArray(int i) { return (*this)[i].BitsPtr(); }
  Tab<INode*>* GetNodeTab(int i) { return (*this)[i].NodeTab(); }
  Tab<int>* GetIntTab(int i) { return (*this)[i].IntTab(); }
  Tab<float>* GetFloatTab(int i) { return (*this)[i].FloatTab(); }
};
