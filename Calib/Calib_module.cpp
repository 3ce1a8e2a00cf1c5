// Placeholder until this library's first classes land.
namespace calib3_module_Calib {
int placeholder = 0;
}
