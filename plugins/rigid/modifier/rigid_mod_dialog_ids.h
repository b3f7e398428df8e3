#pragma once
// Dialog and control ids of the Rigid modifier's five rollouts. A spinner
// row is an edit field and its spinner (edit id, spinner id); the controls
// bound to parameters keep the ids the block's UI data names.

enum RigidModDialog : int {
  kRigidPropertiesDialog = 8,
  kRigidDemolitionDialog = 109,
  kRigidActivationDialog = 51,
  kRigidAdvancedDialog = 116,
  kRigidAnimationDialog = 137,
};

enum RigidModControl : int {
  // Properties: the exclusive hidden groups and the material list.
  kRigidStaticButton = 2010,
  kRigidDynamicButton = 2011,
  kRigidKinematicButton = 2012,
  kRigidDeadButton = 2013,
  kRigidSolidButton = 1048,
  kRigidSeparateButton = 1049,
  kRigidClustersButton = 1050,
  kRigidMaterialCombo = 2036,

  // Demolition.
  kRigidCaptureButton = 2053,

  // Advanced: Override, Bad Mesh and the spinners Override enables.
  kRigidOverrideButton = 2068,
  kRigidBadMeshButton = 2186,
  kRigidImpulseSpinner = 1011,
  kRigidMarginSpinner = 2016,
  kRigidDampingLinearSpinner = 1014,
  kRigidDampingAngularSpinner = 1016,
  kRigidSleepingLinearSpinner = 1018,
  kRigidSleepingAngularSpinner = 1020,
  kRigidSleepingTimeSpinner = 1022,

  // Animation.
  kRigidFitButton = 2113,
  kRigidResetAnimationButton = 1004,
  kRigidAnimInfoStatus = 2080,
  kRigidSuffixEdit = 2076,
  kRigidDeleteAfterBakeButton = 2074,
  kRigidRandomColorsButton = 2075,
  kRigidBakeButton = 2069,
};
