// Placeholder until this library's first classes land.
namespace calib3_module_ui {
int placeholder = 0;
}
