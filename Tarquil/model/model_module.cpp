// Placeholder until this library's first classes land.
namespace calib3_module_model {
int placeholder = 0;
}
