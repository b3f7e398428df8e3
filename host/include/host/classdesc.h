#pragma once
// Class descriptors: how the host creates and names a plug-in class, and the
// host's directory of every class it knows (its own and the plug-ins'),
// through which scenes are loaded and CreateInstance works.
#include <vector>

#include "host/ids.h"
#include "host/ref.h"
#include "host/strings.h"
#include "host/win.h"

class ParamBlockDesc2;
class IParamMap2;
class FPInterface;
class Interface;
class IObjParam;
class Animatable;
class ReferenceMaker;

class ClassDesc {
 public:
  ClassDesc();
  virtual ~ClassDesc();
  virtual int IsPublic() = 0;
  // A new instance on the heap (loading: it is about to be loaded).
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual int BeginCreate(Interface* i);
  virtual int EndCreate(Interface* i);
  virtual BOOL OkToCreate(Interface* i);
  virtual const MCHAR* ClassName() = 0;
  virtual const MCHAR* NonLocalizedClassName();
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const MCHAR* Category() = 0;
  virtual const MCHAR* InternalName();
  virtual HINSTANCE HInstance();

  // Published interfaces of the class.
  void AddInterface(FPInterface* fpi);
  int NumInterfaces() const { return static_cast<int>(interfaces_.size()); }
  FPInterface* GetInterfaceAt(int i) const;

 private:
  std::vector<FPInterface*> interfaces_;
};

class ClassDesc2 : public ClassDesc {
 public:
  ClassDesc2();
  ~ClassDesc2() override;

  // Parameter block descriptors register here when they are built.
  void AddParamBlockDesc(ParamBlockDesc2* pbd);
  void RemoveParamBlockDesc(ParamBlockDesc2* pbd);
  int NumParamBlockDescs() const { return static_cast<int>(pbdescs_.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) const;
  ParamBlockDesc2* GetParamBlockDescByID(short id) const;
  // Builds every auto-constructed block of the class and puts each into the
  // owner's reference slot that its descriptor names.
  virtual void MakeAutoParamBlocks(ReferenceMaker* owner);
  // Opens the rollouts of obj's auto-UI blocks (P_AUTO_UI): one parameter
  // map per map entry of each block's descriptor, from the class's module,
  // with the descriptor's user dialog procedure of that map. EndEditParams
  // closes the rollouts it opened for obj.
  virtual void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
  virtual void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
  // The open rollout of pbd's map map_id, else null.
  IParamMap2* GetParamMap(ParamBlockDesc2* pbd, short map_id = 0);
  // Shows the blocks' values anew in the open rollouts (of pbd, or all).
  virtual void InvalidateUI(ParamBlockDesc2* pbd = nullptr);
  int EditCount() const { return edit_count_; }

 private:
  struct OpenMap {
    ReferenceMaker* obj;
    ParamBlockDesc2* desc;
    IParamMap2* map;
  };
  std::vector<ParamBlockDesc2*> pbdescs_;
  std::vector<OpenMap> open_maps_;
  int edit_count_ = 0;
};

namespace host {

// The class directory. A module's classes are registered by the loader; the
// host's own and test-only classes register themselves.
void RegisterClassDesc(ClassDesc* cd, HINSTANCE module = nullptr);
void UnregisterClassDesc(ClassDesc* cd);
ClassDesc* FindClassDesc(SClass_ID sclass, Class_ID cid);
ClassDesc* FindClassDescByName(const MCHAR* name);
std::vector<ClassDesc*> ClassDescs();
// Create through the directory: null for an unknown class.
Animatable* CreateClassInstance(SClass_ID sclass, Class_ID cid, bool loading = false);

}  // namespace host
